/*
 * Joins number, message, subject and reason into one line, escaping the name, folder and reason so
 * that a line break inside them cannot split it.
 */
#include "run/FailureLine.h"

#include "errors/MessageTable.h"
#include "run/EscapedName.h"

namespace talmerix {

std::string failureLine(const RunError& error, std::string_view folder) {
    std::string line(failureLineStart);
    // A system failure shows its message without a number.
    if (!isSystemFailure(error.number())) {
        line += "error " + std::to_string(error.number()) + ": ";
    }
    line += messageText(error.number());
    const FailureDetail& detail = error.detail();
    switch (detail.subject) {
        case FailureDetail::Subject::file:
            line += ": " + escapedName(detail.name) + " (" + detail.role + ")";
            // An empty folder leaves out the "in" part.
            if (!folder.empty()) {
                line += " in " + escapedName(folder);
            }
            break;
        case FailureDetail::Subject::interpreter:
            line += ": command interpreter " + escapedName(detail.name) + " (" + detail.role + ")";
            break;
        case FailureDetail::Subject::none:
            break;
    }
    // Independent of the subject: a reason is added even when no file or interpreter is named.
    if (!detail.reason.empty()) {
        line += ": " + escapedName(detail.reason);
    }
    line += '\n';
    return line;
}

}  // namespace talmerix
