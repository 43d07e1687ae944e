#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "text/TextBytes.h"

namespace talmerix {

// The staging file: the interpreter's copy of the board's nodelist, the only file read.
inline constexpr std::string_view stagingFileName = "NODELIST.TMP";

// Reads the staging file record by record. A record ends at a CR, a
// comma or the end of the data; a record that begins with a double quote runs to the closing
// quote. The data ends at the physical end of the file or at the first Ctrl-Z, which is never
// consumed. Every failure raises a run-time error; after one the reader is of no further use.
class LineReader {
public:
    explicit LineReader(FileSystem& files);

    // Deletes the staging file while it is closed, so that only a copy made afterwards is
    // ever read. A missing file is no failure; any other refusal raises what the open would.
    void removeNodelist();
    // The staging copy that a command is about to make is the run's own already: a signal that
    // ends the run from now on removes the file of that name when the running account owns it,
    // until openNodelist claims the file it opens.
    void claimCopyToCome();

    // Opens the staging file for reading and marks data as left. From then on the file is the
    // run's own: a signal that ends the run removes it, until removeNodelist or
    // disownNodelist.
    void openNodelist();
    // A signal from now on leaves the staging file where it is, as the run's end does.
    void disownNodelist();
    bool isOpen() const { return open_; }

    // The next record, valid until the next call of the reader. Raises "Input past end of
    // file" when nothing but spaces is left, "Illegal function call" for a record over the
    // limit.
    std::string_view readRecord();

    // Whether the record last read is known to hold no byte below 20h: a record a scan took
    // whole from the read buffer is, since the scans stop at every such byte; one the byte
    // rules made is not known.
    bool recordIsPrintable() const { return recordIsPrintable_; }

    // True when no data is left; consumes nothing.
    bool atEnd() {
        // Nearly always the next byte stands in the buffer and is not the end-of-file mark.
        if (open_ && dataLeft_ && position_ != filled_ &&
            buffer_[position_] != textBytes::endOfFileMark) {
            return false;
        }
        return atEndBeyondBuffer();
    }

    // Closes the file when it is open. The handle is dropped before a close failure raises.
    void close();

private:
    // The functions declared inline are the steps of nearly every record; they are defined,
    // and called, in the reader's own source only.

    bool atEndBeyondBuffer();

    // The end of the data, or the next byte, consumed.
    static constexpr int endOfData = -1;
    inline int takeByte();
    void leaveUnread() { --position_; }
    bool fillBuffer();
    // Puts the NUL that ends every scan behind the data, and the bytes a scan reads past it.
    void markDataEnd();

    // A record of printable bytes standing whole in the read buffer, unquoted and ended by a
    // comma or CR LF, or quoted: nearly every record. Consumes it; consumes nothing and returns
    // nothing where the byte rules must decide.
    inline std::optional<std::string_view> wholeRecordInBuffer();
    // The quoted record whose inside begins at start, as wholeRecordInBuffer takes it.
    inline std::optional<std::string_view> quotedRecordInBuffer(std::size_t start);

    std::string_view readWithByteRules();
    void readQuoted();
    inline void readUnquoted(int byte);
    inline void finishLineEnd();
    void collect(char byte);
    // Collects the ordinary bytes that follow in the read buffer, in one piece.
    inline void collectRun();

    FileSystem& files_;
    FileHandle handle_ = 0;
    bool open_ = false;
    bool dataLeft_ = false;
    // Not filled when made: a small nodelist touches only the pages its bytes are read into.
    std::unique_ptr<char[]> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    // The record the byte rules collect.
    std::string record_;
    std::size_t recordLimit_ = 0;
    bool recordIsPrintable_ = false;
};

}  // namespace talmerix
