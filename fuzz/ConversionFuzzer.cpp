// Arbitrary bytes as the nodelist of a whole run over fakes, whose interpreter copies it to the
// staging file and deletes that when told to. With a disk that never fails only the data can
// cut the run short.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "errors/ErrorNumbers.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakeHost.h"
#include "fakes/FakeProcessStarter.h"
#include "fakes/FakeStandardStreams.h"
#include "fakes/FakeTerminal.h"
#include "fakes/FakeTerminalGuard.h"
#include "run/ConversionRun.h"

namespace talmerix {
namespace {

constexpr std::string_view nodelistName = "NODELIST.BBS";
constexpr std::string_view stagingName = "NODELIST.TMP";
constexpr std::string_view listingName = "TALMERIX.BBS";
constexpr std::size_t longestRecord = 32766;
// Must agree with the date set on the fake clock below: 5 November 1994 is written month first,
// after 44 blanks.
const std::string dateLine = std::string(44, ' ') + "This file created on 11-05-1994\r\n";
constexpr std::string_view closingLines = "\r\n\r\n";

// The statuses that arbitrary data may cause. No record is longer than the input that holds it, so
// an illegal function call is accepted from 32767 bytes up and is a finding at 32766.
bool allowedStatus(int status, std::size_t dataSize) {
    return status == 0 || status == errorNumber::typeMismatch ||
           (status == errorNumber::illegalFunctionCall && dataSize > longestRecord);
}

}  // namespace
}  // namespace talmerix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace talmerix;
    FakeFileSystem files;
    files.addFile(nodelistName, std::string_view(reinterpret_cast<const char*>(bytes), size));
    FakeClock clock;
    clock.date = CalendarDate{1994, 11, 5};
    FakeStandardStreams streams;
    streams.outputIsRedirected = true;
    FakeTerminal terminal;
    FakeTerminalGuard guard;
    FakeProcessStarter starter;
    // The command text is the last argument. Only its first word is looked at: the file names in
    // it are ignored and the fixed names above are used. The files are captured by reference, so
    // the copy and the deletion act on the same files the run sees.
    starter.onStart = [&files](const StartCall& call) {
        const std::string& command = call.arguments.back();
        if (command.starts_with("COPY ")) {
            files.addFile(stagingName, files.contents(nodelistName));
        } else if (command.starts_with("DEL ")) {
            files.files.erase(std::string(stagingName));
        }
    };

    FakeHost fake(files, clock, streams, terminal, guard, starter);
    fake.host.fallbackInterpreter = [] { return std::string("/usr/bin/talmerix-cmd"); };
    const int status = ConversionRun(fake.host);

    // The checks from here on are made for every allowed status, so a run ended by an error of the
    // data must still close its files, delete the staging copy and finish the listing.
    require(allowedStatus(status, size), "the run ends normally or through an error of the data");
    require(files.openHandleCount() == 0, "every file is closed");
    require(!files.exists(stagingName), "the staging file is deleted");
    require(files.exists(listingName), "the listing is made");
    const std::string& listing = files.contents(listingName);
    require(listing.starts_with(dateLine), "the listing starts with the date line");
    require(listing.ends_with(closingLines), "the listing ends with the closing lines");
    // The input may hold Ctrl-Z and NUL anywhere, so these two checks show that neither passes
    // from the nodelist into the listing.
    require(listing.find('\x1A') == std::string::npos, "the listing holds no Ctrl-Z");
    require(listing.find('\0') == std::string::npos, "the listing holds no NUL");
    return 0;
}
