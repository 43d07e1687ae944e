#pragma once

#include <cstddef>
#include <string_view>

namespace talmerix {

// The first count characters of text; the whole text when it is shorter.
std::string_view firstCharacters(std::string_view text, std::size_t count);
// The last count characters of text; the whole text when it is shorter.
std::string_view lastCharacters(std::string_view text, std::size_t count);

// Whether the record begins with the keyword "REGION", upper case, byte for byte.
bool isRegionLine(std::string_view record);

// The fields of a region line. On a short record they slide and overlap, never fail.
struct RegionFields {
    std::string_view networkNumber;
    std::string_view regionName;
};
RegionFields regionFields(std::string_view record);

// The fields of a node line, cut by the same rules.
struct NodeFields {
    std::string_view nodeNumberField;
    std::string_view baud;
    std::string_view boardName;
    std::string_view telephoneNumber;
    std::string_view location;
};
NodeFields nodeFields(std::string_view record);

}  // namespace talmerix
