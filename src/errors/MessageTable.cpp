/*
 * Finds message texts by a linear search through a table expanded from the error list, so an entry
 * added to that list gets its text here without further change.
 */
#include "errors/MessageTable.h"

#include "errors/ErrorNumbers.h"

namespace talmerix {
namespace {

struct ErrorMessage {
    int number;
    std::string_view text;
};

#define TALMERIX_ERROR_MESSAGE(number, name, text) {number, text},
constexpr ErrorMessage messages[] = {TALMERIX_RUN_ERRORS(TALMERIX_ERROR_MESSAGE)};
#undef TALMERIX_ERROR_MESSAGE

}  // namespace

std::string_view messageText(int number) {
    for (const auto& [known, text] : messages) {
        if (known == number) {
            return text;
        }
    }
    return reportText::unprintable;
}

bool isSystemFailure(int number) {
    return number > errorNumber::highestNumbered;
}

}  // namespace talmerix
