#include <sys/stat.h>

#include "RunChecks.h"
#include "WholeRun.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

using Names = std::vector<std::string>;

// Empties the whole request environment, not just its COMSPEC entry.
void withoutComspec(ProgramRequest& request) {
    request.environment.clear();
}

// The unused request parameter gives this the signature of a setup function, so a row can name it
// directly and other setups can call it as their first step.
void sampleAndOldListing(const TempFolder& folder, ProgramRequest&) {
    placeSample(folder, nodelistName);
    placeOldListing(folder);
}

// The sample and an old listing, with COMSPEC naming a file of the folder of this content.
std::function<void(const TempFolder&, ProgramRequest&)> interpreterInFolder(
    const std::string& content, mode_t mode) {
    // Captures by value: the returned function is called long after this one has returned, when a
    // reference to the content string would dangle.
    return [content, mode](const TempFolder& folder, ProgramRequest& request) {
        sampleAndOldListing(folder, request);
        folder.writeFile("INTERP", content);
        // The mode decides the case: 0755 lets the system try to execute the file, while 0644 has
        // no execute bit, so the start itself is refused.
        chmod((folder / "INTERP").c_str(), mode);
        request.environment = {"COMSPEC=" + (folder / "INTERP").string()};
    };
}

// An old listing, an interpreter whose COPY is the shell command given, and an empty nodelist
// or a folder of that name.
std::function<void(const TempFolder&, ProgramRequest&)> copyBesideEmptyNodelist(
    const std::string& shellCopy, bool nodelistIsFolder) {
    return [shellCopy, nodelistIsFolder](const TempFolder& folder, ProgramRequest& request) {
        interpreterInFolder("#!/bin/sh\ncase \"$2\" in COPY*) " + shellCopy + " ;; esac\n", 0755)(
            folder, request);
        std::filesystem::remove(folder / nodelistName);
        if (nodelistIsFolder) {
            std::filesystem::create_directory(folder / nodelistName);
        } else {
            folder.writeFile(nodelistName, "");
        }
    };
}

INSTANTIATE_TEST_SUITE_P(
    Staging, WholeRun,
    ::testing::Values(
        WholeRunCase{
            "Sample",
            [](const TempFolder& folder, ProgramRequest&) { placeSample(folder, nodelistName); }, 0,
            "", Names{nodelistName, listingName}, ListingAfter::complete},
        WholeRunCase{"LongerOldListingReplaced", sampleAndOldListing, 0, "",
                     Names{nodelistName, listingName}, ListingAfter::complete},
        WholeRunCase{"NodelistMissing",
                     [](const TempFolder& folder, ProgramRequest&) { placeOldListing(folder); }, 53,
                     "File not found", Names{listingName}, ListingAfter::oldListing},
        // Last week's staging file is removed before the copy, so the missing nodelist shows.
        WholeRunCase{"StagingFileFromEarlierRunRemoved",
                     [](const TempFolder& folder, ProgramRequest&) {
                         placeSample(folder, stagingName);
                         placeOldListing(folder);
                     },
                     53, "File not found", Names{listingName}, ListingAfter::oldListing},
        // A link left in the staging file's place goes itself; what it names stays as it was.
        WholeRunCase{"StagingLinkFromEarlierRunRemoved",
                     [](const TempFolder& folder, ProgramRequest&) {
                         placeSample(folder, nodelistName);
                         folder.writeFile("TARGET", std::string(sampleNodelist().size(), 'x'));
                         std::filesystem::create_symlink("TARGET", folder / stagingName);
                     },
                     0,
                     "",
                     Names{nodelistName, listingName, "TARGET"},
                     ListingAfter::complete,
                     0,
                     {"TARGET"}},
        // Whatever interpreter COMSPEC names, a copy stopped by a signal is never converted.
        WholeRunCase{
            "InterpreterKilledMidCopy",
            interpreterInFolder(
                "#!/bin/sh\nhead -c 300 NODELIST.BBS >NODELIST.TMP\nkill -KILL $$\n", 0755),
            53, "File not found", Names{"INTERP", nodelistName, listingName},
            ListingAfter::oldListing},
        WholeRunCase{
            "InterpreterTerminatedMidCopy",
            interpreterInFolder(
                "#!/bin/sh\nhead -c 300 NODELIST.BBS >NODELIST.TMP\nkill -TERM $$\n", 0755),
            53, "File not found", Names{"INTERP", nodelistName, listingName},
            ListingAfter::oldListing},
        // What is no regular file counts as size 0: beside an empty nodelist, a FIFO that an
        // interpreter left is still no copy, and neither is an empty copy of a folder nodelist.
        WholeRunCase{"InterpreterLeavesAFifoBesideAnEmptyNodelist",
                     copyBesideEmptyNodelist("mkfifo NODELIST.TMP", false), 53, "File not found",
                     Names{"INTERP", nodelistName, listingName}, ListingAfter::oldListing},
        WholeRunCase{"InterpreterCopiesNothingOfAFolderNodelist",
                     copyBesideEmptyNodelist(": >NODELIST.TMP", true), 53, "File not found",
                     Names{"INTERP", nodelistName, listingName}, ListingAfter::oldListing},
        WholeRunCase{"NoComspecUsesInterpreterBesideProgram",
                     [](const TempFolder& folder, ProgramRequest& request) {
                         sampleAndOldListing(folder, request);
                         withoutComspec(request);
                     },
                     0, "", Names{nodelistName, listingName}, ListingAfter::complete},
        WholeRunCase{"OnlyUpperCaseComspecAtStartCounts",
                     [](const TempFolder& folder, ProgramRequest& request) {
                         sampleAndOldListing(folder, request);
                         request.environment = {"comspec=/nonexistent/interp",
                                                "MY_COMSPEC=/nonexistent/interp"};
                     },
                     0, "", Names{nodelistName, listingName}, ListingAfter::complete},
        WholeRunCase{"ComspecNamesMissingFile",
                     [](const TempFolder& folder, ProgramRequest& request) {
                         sampleAndOldListing(folder, request);
                         request.environment = {"COMSPEC=" + (folder / "MISSING").string()};
                     },
                     5, "Illegal function call", Names{nodelistName, listingName},
                     ListingAfter::oldListing},
        WholeRunCase{"ComspecNamesFileWithoutExecuteRight",
                     interpreterInFolder("#!/bin/sh\n", 0644), 5, "Illegal function call",
                     Names{"INTERP", nodelistName, listingName}, ListingAfter::oldListing},
        WholeRunCase{"ComspecNamesExecutableThatIsNoProgram",
                     interpreterInFolder("neither a program nor a script\n", 0755), 5,
                     "Illegal function call", Names{"INTERP", nodelistName, listingName},
                     ListingAfter::oldListing},
        // The program started in place of the interpreter copies nothing, so the staging
        // file is missing when the run opens it.
        WholeRunCase{"ComspecNamesProgramThatIsNoInterpreter",
                     [](const TempFolder& folder, ProgramRequest& request) {
                         sampleAndOldListing(folder, request);
                         request.environment = {"COMSPEC=/bin/true"};
                     },
                     53, "File not found", Names{nodelistName, listingName},
                     ListingAfter::oldListing},
        // The interpreter removes itself while it runs the copy, so the delete cannot start:
        // the listing is complete, the staging file stays, and the report names the delete.
        WholeRunCase{"DeleteCommandCannotStart",
                     [](const TempFolder& folder, ProgramRequest& request) {
                         placeSample(folder, nodelistName);
                         std::filesystem::copy_file(VANISHING_INTERPRETER_BINARY,
                                                    folder / "INTERP");
                         request.environment = {"COMSPEC=" + (folder / "INTERP").string()};
                     },
                     5, "Illegal function call", Names{nodelistName, stagingName, listingName},
                     ListingAfter::complete}),
    CaseName());

}  // namespace
}  // namespace talmerix
