/*
 * Checks how nodelist records are recognised and cut into fields, above all when a record is
 * shorter than the positions a field is taken from. Tables pair each record with the exact texts
 * expected, and a loop calls the function under test on every entry and shows the record when a
 * comparison fails. The last test pins the two substring helpers on their own.
 */
#include "conversion/NodelistFields.h"

#include <gtest/gtest.h>

#include <string>

namespace talmerix {
namespace {

TEST(NodelistFields, RegionKeywordIsExactUpperCasePrefix) {
    const struct {
        std::string_view record;
        bool region;
    } cases[] = {
        {"REGION", true},    {"REGION 104", true}, {"REGIONAL", true}, {"REGIO", false},
        {"Region 1", false}, {"region 1", false},  {" REGION", false}, {"", false},
    };
    for (const auto& entry : cases) {
        // The brackets make the empty record and a leading blank visible in a failure message.
        EXPECT_EQ(isRegionLine(entry.record), entry.region) << "[" << entry.record << "]";
    }
}

// Fields overlap on a short record instead of going empty: for the 20-character record the last
// two expected texts are its last 14 and last 16 characters. Only the empty record gives empty
// fields.
TEST(NodelistFields, NodeFieldsSlideOnShortRecords) {
    // A record of 45 characters: 1234567890 repeated, then 12345.
    const std::string ruler45 = "123456789012345678901234567890123456789012345";
    const struct {
        std::string record;
        NodeFields fields;
    } cases[] = {
        {"", {"", "", "", "", ""}},
        {"7", {"7", "7", "7", "7", "7"}},
        {"12345", {"12", "2345", "12345", "12345", "12345"}},
        {"12345678901234567890",
         {"12", "7890", "12345678901234567890", "78901234567890", "5678901234567890"}},
        {ruler45,
         {"12", "7890", "123456789012345678901234567890", "23456789012345", "0123456789012345"}},
    };
    for (const auto& entry : cases) {
        const NodeFields fields = nodeFields(entry.record);
        EXPECT_EQ(fields.nodeNumberField, entry.fields.nodeNumberField) << entry.record;
        EXPECT_EQ(fields.baud, entry.fields.baud) << entry.record;
        EXPECT_EQ(fields.boardName, entry.fields.boardName) << entry.record;
        EXPECT_EQ(fields.telephoneNumber, entry.fields.telephoneNumber) << entry.record;
        EXPECT_EQ(fields.location, entry.fields.location) << entry.record;
    }
}

// The expected number is the last three of the first ten characters, the expected name the last 22
// of the first 41. The "Lakes" record has 24 characters, so its name loses just "RE" and still
// contains the number.
TEST(NodelistFields, RegionFieldsSlideOnShortRecords) {
    const struct {
        std::string_view record;
        std::string_view networkNumber;
        std::string_view regionName;
    } cases[] = {
        {"REGION", "ION", "REGION"},
        {"REGION 10", " 10", "REGION 10"},
        {"REGION 104", "104", "REGION 104"},
        {"REGION 104         Lakes", "104", "GION 104         Lakes"},
        {"REGION 104         Northern Mountain Area and more", "104", "Northern Mountain Area"},
    };
    for (const auto& entry : cases) {
        const RegionFields fields = regionFields(entry.record);
        EXPECT_EQ(fields.networkNumber, entry.networkNumber) << entry.record;
        EXPECT_EQ(fields.regionName, entry.regionName) << entry.record;
    }
}

TEST(NodelistFields, SubstringRulesTakeTheWholeOfAShortText) {
    EXPECT_EQ(firstCharacters("abcdef", 2), "ab");
    EXPECT_EQ(firstCharacters("ab", 5), "ab");
    EXPECT_EQ(lastCharacters("abcdef", 2), "ef");
    EXPECT_EQ(lastCharacters("ab", 5), "ab");
    EXPECT_EQ(lastCharacters("", 3), "");
}

}  // namespace
}  // namespace talmerix
