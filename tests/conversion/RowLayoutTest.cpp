// ListingWriter lays a node row out in one piece when it can (fields of the nodelist's own
// lengths by fixed-size copies, others by copies of any length) and statement by statement
// otherwise. Whichever way a row goes, it must give the bytes of its five statements, which a
// model written from the listing's rules gives here: for every byte value in every field, at
// the field's first and last byte, for lengths around the room each field has before the next,
// with the row's bytes left to the writer to check and, where they are printable, known so.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/ListingWriter.h"
#include "fakes/FakeFileSystem.h"

namespace talmerix {
namespace {

constexpr std::size_t fieldCount = 5;
using Row = std::array<std::string, fieldCount>;

// The channel's rules, byte by byte: CR sets the column counter to 0, a byte from 20h up adds
// 1, any other byte leaves it; a tab to column n writes blanks up to counter n - 1, after a
// line end when the counter is already past it.
class StatementModel {
public:
    void put(std::string_view text) {
        for (const char byte : text) {
            bytes_ += byte;
            const auto value = static_cast<unsigned char>(byte);
            if (value == 0x0D) {
                column_ = 0;
            } else if (value >= 0x20) {
                ++column_;
            }
        }
    }
    void tab(int column) {
        const int target = column - 1;
        if (column_ > target) {
            put("\r\n");
        }
        put(std::string(static_cast<std::size_t>(target - column_), ' '));
    }
    // The five statements of a node row, the fields in columns 1, 6, 38, 54 and 60.
    void row(const Row& fields) {
        put(fields[0]);
        tab(6);
        put(fields[1]);
        tab(38);
        put(fields[2]);
        tab(54);
        put(fields[3]);
        tab(60);
        put(fields[4]);
        put("\r\n");
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::uint8_t column_ = 0;
};

std::string written(std::string_view lead, const Row& fields,
                    RowBytes bytes = RowBytes::unchecked) {
    FakeFileSystem files;
    ListingWriter writer(files);
    writer.openListing();
    writer.putText(lead);
    writer.writeNodeRow(fields[0], fields[1], fields[2], fields[3], fields[4], bytes);
    writer.closeListing();
    return files.contents("TALMERIX.BBS");
}

std::string expected(std::string_view lead, const Row& fields) {
    StatementModel model;
    model.put(lead);
    model.row(fields);
    return model.bytes();
}

struct FieldLengths {
    const char* name;
    // The lengths tried: a short one, the nodelist's own, and those that end the field just
    // before, at and past the end of the room it has before the next column (for the
    // location, before the end of the room the writer lays a row out in).
    std::vector<std::size_t> lengths;
};

TEST(RowLayout, EveryByteInEveryFieldActsAsTheFiveStatements) {
    const Row usual = {" 12", "Foghorn Forum                 ", "(555) 555-0114", "1200",
                       "    Kelpwater CA"};
    const std::array<FieldLengths, fieldCount> fields = {{
        {"node-number text", {1, 2, 3, 4, 5, 6}},
        {"board name", {1, 29, 30, 31, 32, 33}},
        {"telephone number", {1, 13, 14, 15, 16, 17}},
        {"baud", {1, 3, 4, 5, 6, 7}},
        {"location", {1, 15, 16, 17, 19, 20, 21}},
    }};
    // A lead of two columns moves where the row starts, and with it the room of its first field.
    for (const std::string_view lead : {"", "ab"}) {
        for (std::size_t field = 0; field < fieldCount; ++field) {
            for (const std::size_t length : fields[field].lengths) {
                for (const bool atEnd : {false, true}) {
                    for (int value = 0; value <= 0xFF; ++value) {
                        Row row = usual;
                        std::string text = usual[field];
                        text.resize(length, 'x');
                        text[atEnd ? length - 1 : 0] = static_cast<char>(value);
                        row[field] = text;
                        ASSERT_EQ(written(lead, row), expected(lead, row))
                            << fields[field].name << " of " << length << " bytes, byte " << value
                            << (atEnd ? " last" : " first") << ", lead \"" << lead << "\"";
                        // A row its caller knows printable skips only the look at its bytes.
                        if (value >= 0x20) {
                            ASSERT_EQ(written(lead, row, RowBytes::printable), expected(lead, row))
                                << fields[field].name << " of " << length << " bytes, byte "
                                << value << (atEnd ? " last" : " first") << ", known printable";
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace talmerix
