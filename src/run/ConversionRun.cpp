#include "run/ConversionRun.h"

#include <new>
#include <string_view>

#include "console/CommandRunner.h"
#include "console/ConsoleTranscript.h"
#include "console/ErrorTrap.h"
#include "console/TextConsole.h"
#include "conversion/LineReader.h"
#include "conversion/ListingWriter.h"
#include "conversion/NodelistFields.h"
#include "conversion/NumberText.h"
#include "errors/ErrorNumbers.h"
#include "run/FailureLine.h"
#include "run/MemoryShortage.h"
#include "run/StagingCopyCheck.h"

namespace talmerix {
namespace {

constexpr std::string_view stagingCopyCommand = "COPY NODELIST.BBS NODELIST.TMP>NUL";
constexpr std::string_view stagingDeleteCommand = "DEL NODELIST.TMP>NUL";
// How many records go by between two looks at whether the screen needs drawing again: a few
// milliseconds of converting, and nothing per record but a count.
constexpr unsigned recordsBetweenRefreshes = 4096;

class Run {
public:
    explicit Run(Host& host)
        : host_(host),
          trap_(host.streams, host.clock),
          console_(host.terminal, host.streams, host.terminalGuard),
          transcript_(console_),
          commands_(host.processes, console_, host.environment, host.fallbackInterpreter,
                    host.environmentNames),
          reader_(host.files),
          writer_(host.files) {
        trap_.setEndHooks({
            [this] { console_.prepareForDirectOutput(); },
            [this] { endWithFilesClosed(); },
            [this] { console_.restoreTerminal(); },
            [this](std::string_view shown) { console_.redrawWithDirectOutput(shown); },
            [&host] { host.folderLock.release(); },
        });
    }

    int run() {
        trap_.armTrap();
        raiseOnMemoryShortage();
        if (auto status = guarded([this] { convert(); })) {
            return *status;
        }
        // Entered normally, an error in the closing sequence sends it back to its start,
        // now as the handler; as the handler, an error ends the run.
        for (;;) {
            std::optional<int> status = guarded([this] { closingSequence(); });
            if (status) {
                return *status;
            }
            if (closingDone_) {
                return finish();
            }
        }
    }

    const std::optional<RunError>& reportedError() const { return trap_.reportedError(); }

private:
    // Runs one part of the run; a taken error returns nothing so the caller goes on to the
    // handler, an error that is not taken returns the exit status of the fatal end.
    template <typename Part>
    std::optional<int> guarded(Part part) {
        try {
            part();
            return std::nullopt;
        } catch (const RunError& error) {
            return handle(error);
        } catch (const std::bad_alloc&) {
            return handle(RunError(errorNumber::outOfStringSpace, CodePlace{}));
        }
    }

    std::optional<int> handle(const RunError& error) {
        if (trap_.take(error)) {
            return std::nullopt;
        }
        return trap_.endWithReport(error);
    }

    void convert() {
        transcript_.showBanner();
        // Only a complete copy that this run's command made is converted: a staging file left
        // by an earlier run goes first, and so does what an interpreter stopped by a signal or
        // cut short (a full disk, a nodelist replaced meanwhile) left; the open then finds none.
        reader_.removeNodelist();
        // A signal between the copy's end and the open below would otherwise leave the copy.
        reader_.claimCopyToCome();
        const StagingCheck staging =
            commands_.runCommand(stagingCopyCommand) == StartOutcome::endedBySignal
                ? StagingCheck{}
                : checkStagingCopy(host_.files);
        if (staging.copy != StagingCopy::complete) {
            reader_.removeNodelist();
        }
        if (staging.copy == StagingCopy::nodelistForeignLink) {
            raiseNodelistForeignLink(host_.files);
        }
        reader_.openNodelist();
        // A listing made now shows no one more of the nodelist than the nodelist itself.
        writer_.openListing(staging.nodelistReaders, staging.nodelistOwner);
        transcript_.showProgress();
        writer_.writeDateLine(host_.clock.today());
        unsigned recordsToRefresh = recordsBetweenRefreshes;
        NumberTextRoom numberRoom;
        do {
            if (--recordsToRefresh == 0) {
                recordsToRefresh = recordsBetweenRefreshes;
                console_.refresh();
            }
            // 1 from a region's heading to the end of the same pass.
            int regionFlag = 0;
            std::string_view line = reader_.readRecord();
            if (isRegionLine(line)) {
                regionFlag = 1;
                const RegionFields region = regionFields(line);
                writer_.writeRegionHeading(region.networkNumber, region.regionName);
            }
            if (regionFlag == 1) {
                line = reader_.readRecord();
            }
            const NodeFields node = nodeFields(line);
            const std::string_view nodeNumberText = NumberText(node.nodeNumberField, numberRoom);
            // A number's text is digits, signs, points and blanks; the other fields are cut from
            // the record.
            const RowBytes bytes =
                reader_.recordIsPrintable() ? RowBytes::printable : RowBytes::unchecked;
            writer_.writeNodeRow(nodeNumberText, node.boardName, node.telephoneNumber, node.baud,
                                 node.location, bytes);
        } while (!reader_.atEnd());
    }

    void closingSequence() {
        writer_.writeClosingLines();
        closeAll();
        commands_.runCommand(stagingDeleteCommand);
        // The staging file is the run's own: what the delete left (its interpreter failed or
        // was stopped) goes too, so a run that ends normally never leaves it behind.
        reader_.removeNodelist();
        // A conversion cut short is reported in place of the closing messages.
        if (!trap_.conversionCutShort()) {
            transcript_.showClosing();
        }
        closingDone_ = true;
    }

    int finish() {
        if (trap_.conversionCutShort()) {
            return trap_.endWithReport(*trap_.takenError());
        }
        return trap_.endProgram();
    }

    void closeAll() {
        reader_.close();
        writer_.closeListing();
    }

    // What the end of the process leaves on disk stays, a signal at the key prompt included:
    // the folder's lock may go before that wait.
    void endWithFilesClosed() {
        reader_.disownNodelist();
        closeAll();
    }

    Host& host_;
    ErrorTrap trap_;
    TextConsole console_;
    ConsoleTranscript transcript_;
    CommandRunner commands_;
    LineReader reader_;
    ListingWriter writer_;
    bool closingDone_ = false;
};

}  // namespace

int ConversionRun(Host& host) {
    Run run(host);
    const int status = run.run();
    // After the run, with the terminal given back below all it showed; the report itself
    // names no file and no path.
    if (const std::optional<RunError>& reported = run.reportedError()) {
        host.streams.endOutputBeforeErrorLine();
        host.streams.writeErrorOutput(failureLine(*reported, host.currentFolder()));
    }
    return status;
}

}  // namespace talmerix
