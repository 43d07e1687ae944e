/*
 * Cuts the fields of a nodelist record by fixed character places, without parsing or copying: the
 * results are views into the record and are valid only while its characters live.
 */
#include "conversion/NodelistFields.h"

namespace talmerix {
namespace {

constexpr std::string_view regionKeyword = "REGION";

// Each field is the last `length` of the first `end` characters of the record.
struct FieldPlace {
    std::size_t end;
    std::size_t length;
};

constexpr FieldPlace networkNumberPlace{10, 3};
constexpr FieldPlace regionNamePlace{41, 22};
constexpr std::size_t nodeNumberLength = 2;
constexpr FieldPlace baudPlace{10, 4};
constexpr FieldPlace boardNamePlace{40, 30};
constexpr FieldPlace telephoneNumberPlace{56, 14};
constexpr std::size_t locationLength = 16;

// The first cut fixes the end and the second counts back from it, so a full record gives
// characters 43 to 56 for {56, 14}, while a 50-character one gives its characters 37 to 50.
std::string_view cut(std::string_view record, FieldPlace place) {
    return lastCharacters(firstCharacters(record, place.end), place.length);
}

}  // namespace

std::string_view firstCharacters(std::string_view text, std::size_t count) {
    return text.substr(0, count);
}

std::string_view lastCharacters(std::string_view text, std::size_t count) {
    // Comparing before subtracting keeps the unsigned difference from wrapping on a short text.
    return count >= text.size() ? text : text.substr(text.size() - count);
}

bool isRegionLine(std::string_view record) {
    return record.starts_with(regionKeyword);
}

RegionFields regionFields(std::string_view record) {
    return {cut(record, networkNumberPlace), cut(record, regionNamePlace)};
}

NodeFields nodeFields(std::string_view record) {
    return {firstCharacters(record, nodeNumberLength), cut(record, baudPlace),
            cut(record, boardNamePlace), cut(record, telephoneNumberPlace),
            lastCharacters(record, locationLength)};
}

}  // namespace talmerix
