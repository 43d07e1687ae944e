#include "console/TerminalRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/FakeTerminal.h"

namespace talmerix {
namespace {

class TerminalRendererTest : public ::testing::Test {
protected:
    // What one call writes once the renderer has taken the terminal over.
    template <typename Call>
    std::string bytesOf(Call call) {
        renderer.flush();
        terminal.written.clear();
        call();
        renderer.flush();
        return terminal.written;
    }

    FakeTerminal terminal;
    TerminalRenderer renderer{terminal, 25, 80};
};

TEST_F(TerminalRendererTest, PaletteColoursAsSgrOnBlack) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "30"},  {1, "34"},  {2, "32"},  {3, "36"},  {4, "31"},    {5, "35"},
        {6, "33"},  {7, "37"},  {8, "90"},  {9, "94"},  {10, "92"},   {11, "96"},
        {12, "91"}, {13, "95"}, {14, "93"}, {15, "97"}, {16, "5;30"}, {30, "5;93"},
    };
    bytesOf([&] { renderer.hideCursor(); });
    for (const auto& [foreground, sgr] : cases) {
        SCOPED_TRACE("colour " + std::to_string(foreground));
        const std::string bytes = bytesOf([&] {
            renderer.writeText({3, 5}, "A", cellAttribute(foreground));
        });
        EXPECT_EQ(bytes, "\033[3;5H\033[0;" + sgr + ";40mA");
    }
}

TEST_F(TerminalRendererTest, TakesTerminalOverOnceAndGivesItBack) {
    EXPECT_EQ(bytesOf([&] { renderer.clear(cellAttribute(7)); }),
              "\033[?25l\033[1;24r\033[0;37;40m\033[H\033[2J");
    EXPECT_EQ(bytesOf([&] {
                  renderer.writeText({1, 1}, "\xCD\x01", cellAttribute(7));
              }),
              "\033[1;1H\u2550\u263A")
        << "same attribute is not sent again";
    EXPECT_EQ(bytesOf([&] { renderer.scrollWindowUp(cellAttribute(7)); }), "\033[24;1H\033D");
    EXPECT_EQ(bytesOf([&] {
                  renderer.restore(ScreenPosition{17, 81});
              }),
              "\033[17;80H" + std::string(terminalResetSequence));
    EXPECT_EQ(bytesOf([&] { renderer.restore(ScreenPosition{17, 1}); }), "");
}

}  // namespace
}  // namespace talmerix
