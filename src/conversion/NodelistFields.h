#pragma once

#include <cstddef>
#include <string_view>

namespace talmerix {

// Every record of the staging file is cut here, so the cuts are inline.

// The first count characters of text; the whole text when it is shorter.
inline std::string_view firstCharacters(std::string_view text, std::size_t count) {
    return text.substr(0, count);
}

// The last count characters of text; the whole text when it is shorter.
inline std::string_view lastCharacters(std::string_view text, std::size_t count) {
    return count >= text.size() ? text : text.substr(text.size() - count);
}

// Whether the record begins with the keyword "REGION", upper case, byte for byte.
inline bool isRegionLine(std::string_view record) {
    return record.starts_with("REGION");
}

namespace fieldPlaces {

// Each field is the last `length` of the first `end` characters of the record.
struct FieldPlace {
    std::size_t end;
    std::size_t length;
};

inline constexpr FieldPlace networkNumber{10, 3};
inline constexpr FieldPlace regionName{41, 22};
inline constexpr std::size_t nodeNumberLength = 2;
inline constexpr FieldPlace baud{10, 4};
inline constexpr FieldPlace boardName{40, 30};
inline constexpr FieldPlace telephoneNumber{56, 14};
inline constexpr std::size_t locationLength = 16;

inline std::string_view cut(std::string_view record, FieldPlace place) {
    return lastCharacters(firstCharacters(record, place.end), place.length);
}

}  // namespace fieldPlaces

// The fields of a region line. On a short record they slide and overlap, never fail.
struct RegionFields {
    std::string_view networkNumber;
    std::string_view regionName;
};

inline RegionFields regionFields(std::string_view record) {
    return {fieldPlaces::cut(record, fieldPlaces::networkNumber),
            fieldPlaces::cut(record, fieldPlaces::regionName)};
}

// The fields of a node line, cut by the same rules.
struct NodeFields {
    std::string_view nodeNumberField;
    std::string_view baud;
    std::string_view boardName;
    std::string_view telephoneNumber;
    std::string_view location;
};

inline NodeFields nodeFields(std::string_view record) {
    using namespace fieldPlaces;
    return {firstCharacters(record, nodeNumberLength), cut(record, baud), cut(record, boardName),
            cut(record, telephoneNumber), lastCharacters(record, locationLength)};
}

}  // namespace talmerix
