/*
 * Checks that a window geometry survives saving and loading, and that load() answers with nullopt
 * when there is no path, no file or no acceptable content, so a bad file costs no more than the
 * remembered window.
 */
#include "storage/locations/WindowGeometryFile.h"

#include "platform/FileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using testing::TempFolder;

// The folder has to be created first, because an ofstream creates none. Without it no file would
// appear, and a damaged case would pass merely because a missing file gives nullopt too.
void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

TEST(WindowGeometryFile, aSavedGeometryReadsBackAndReplacesTheOneBefore) {
    TempFolder temp;
    const auto file = temp.path() / "Selvarin" / "WindowGeometry.json";
    // A negative x is valid, as a window may stand left of the main display.
    const WindowGeometry first{-40, 25, 1500, 900, false};
    WindowGeometryFile::save(first, file, platform::realFileSystem());
    EXPECT_EQ(WindowGeometryFile::load(file, platform::realFileSystem()), first);
    const WindowGeometry second{0, 0, 1280, 800, true};
    WindowGeometryFile::save(second, file, platform::realFileSystem());
    EXPECT_EQ(WindowGeometryFile::load(file, platform::realFileSystem()), second);
}

TEST(WindowGeometryFile, withoutAFileOrAURLThereIsNone) {
    TempFolder temp;
    EXPECT_EQ(WindowGeometryFile::load(temp.path() / "missing.json", platform::realFileSystem()), std::nullopt);
    EXPECT_NO_THROW(WindowGeometryFile::save({0, 0, 10, 10, false}, std::nullopt, platform::realFileSystem()));
    EXPECT_EQ(WindowGeometryFile::load(std::nullopt, platform::realFileSystem()), std::nullopt);
}

struct DamagedCase {
    std::string name;
    std::string text;
    // gtest finds this by the argument's type and prints the name. Otherwise it would dump the raw
    // bytes of the object.
    friend void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }
};

class DamagedGeometry : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedGeometry, isIgnored) {
    TempFolder temp;
    const auto file = temp.path() / "Selvarin" / "WindowGeometry.json";
    writeText(file, GetParam().text);
    EXPECT_EQ(WindowGeometryFile::load(file, platform::realFileSystem()), std::nullopt);
}

// zeroWidth, hugeHeight and farAway are well-formed JSON and fail on their range alone: 4000000000
// exceeds a signed 32-bit integer, while -9000000 would fit one and is still refused. The binary
// text starts with a zero byte, so its length of 3 must be given or the string would be empty.
INSTANTIATE_TEST_SUITE_P(
    WindowGeometryFile, DamagedGeometry,
    ::testing::Values(
        DamagedCase{"truncated", R"({"height":800,"maximized":false,"width":12)"},
        DamagedCase{"notAnObject", "[1280,800]"},
        DamagedCase{"missingHeight", R"({"maximized":false,"width":1280,"x":0,"y":0})"},
        DamagedCase{"textWidth", R"({"height":800,"maximized":false,"width":"1280","x":0,"y":0})"},
        DamagedCase{"zeroWidth", R"({"height":800,"maximized":false,"width":0,"x":0,"y":0})"},
        DamagedCase{"hugeHeight", R"({"height":4000000000,"maximized":false,"width":1280,"x":0,"y":0})"},
        DamagedCase{"farAway", R"({"height":800,"maximized":false,"width":1280,"x":-9000000,"y":0})"},
        DamagedCase{"oversized", std::string(WindowGeometryFile::kMaxFileBytes + 1, ' ')},
        DamagedCase{"binary", std::string("\x00\xff\x10", 3)}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin
