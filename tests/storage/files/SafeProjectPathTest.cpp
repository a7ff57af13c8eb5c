/*
 * Checks which relative paths SafeProjectPath::resolve accepts below a project root and which it
 * refuses. Each test builds a real folder tree, calls resolve with a path and that root, and
 * compares either the returned absolute path or the text of the refusal. Refusals concern paths
 * that leave the root, paths that name the root itself, and symbolic links met below it. Links
 * above the root are followed instead, and the result is given below the real folder.
 */
#include "storage/files/SafeProjectPath.h"

#include "model/OLError.h"
#include "storage/failures/AccessFailure.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using testing::TempFolder;
using testing::writeFile;

// Turns a refusal into its message so that a test can compare text. A path that is let through
// gives "accepted", which equals none of the expected messages, so the comparison fails.
// Exceptions that are not an OLError pass through.
std::string unsafeMessage(std::string_view relative, const std::filesystem::path& root) {
    try {
        SafeProjectPath::resolve(relative, root);
    } catch (const OLError& error) {
        EXPECT_EQ(error.kind(), OLError::Kind::unsafe);
        return error.message();
    }
    return "accepted";
}

class SafeProjectPathTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(root / "photos"); }
    TempFolder folder;
    // Must stay below folder, because members are initialised in declaration order and this path
    // is built from it.
    std::filesystem::path root = folder / "project";
};

TEST_F(SafeProjectPathTest, RefusesPathsThatCouldLeaveTheRoot) {
    struct Row {
        std::string relative;
        std::string message;
    };
    // The path with a null byte needs the explicit length 3; built from the bare literal, the
    // string would end after "a". "." stays inside the root but names the root itself, and is
    // refused with the link message instead.
    const Row rows[] = {
        {"", "案件外を参照するパスを拒否しました: "},
        {"/etc/passwd", "案件外を参照するパスを拒否しました: /etc/passwd"},
        {"photos/../../x", "案件外を参照するパスを拒否しました: photos/../../x"},
        {"..", "案件外を参照するパスを拒否しました: .."},
        {std::string("a\0b", 3), "案件外を参照するパスを拒否しました: " + std::string("a\0b", 3)},
        {".", "案件外へのリンクを拒否しました: ."},
    };
    for (const auto& row : rows) EXPECT_EQ(unsafeMessage(row.relative, root), row.message);
}

TEST_F(SafeProjectPathTest, AcceptsPathsBelowTheRootWhetherOrNotTheyExist) {
    writeFile(root / "photos" / "a.jpg", "x");
    EXPECT_EQ(SafeProjectPath::resolve("photos/a.jpg", root), root / "photos" / "a.jpg");
    // Neither "later" nor b.jpg exists, and the doubled slash collapses to one in the result.
    EXPECT_EQ(SafeProjectPath::resolve("photos//later/b.jpg", root), root / "photos" / "later" / "b.jpg");
    EXPECT_EQ(SafeProjectPath::resolve("photos/./c.jpg", root), root / "photos" / "c.jpg");
}

TEST_F(SafeProjectPathTest, RefusesASymbolicLinkOnTheWayEvenWhenItPointsInsideTheRoot) {
    std::filesystem::create_directory_symlink(root / "photos", root / "alias");
    writeFile(root / "photos" / "a.jpg", "x");
    std::filesystem::create_symlink(root / "photos" / "a.jpg", root / "photos" / "link.jpg");
    EXPECT_EQ(unsafeMessage("alias/a.jpg", root), "ファイル操作にシンボリックリンクは使用できません: alias/a.jpg");
    EXPECT_EQ(unsafeMessage("photos/link.jpg", root),
              "ファイル操作にシンボリックリンクは使用できません: photos/link.jpg");
}

TEST_F(SafeProjectPathTest, ARootThatIsASymbolicLinkIsInvalid) {
    std::filesystem::create_directory_symlink(root, folder / "linked-root");
    EXPECT_THROW(SafeProjectPath::resolve("photos", folder / "linked-root"), AccessFailure);
}

TEST_F(SafeProjectPathTest, ALinkAboveTheRootIsResolvedIntoTheBase) {
    // "via" points back at the folder that holds it, so via/project and root are the same
    // directory reached by two spellings.
    std::filesystem::create_directory_symlink(folder.path(), folder / "via");
    // The root's own last component is not a link; its ancestors may be.
    EXPECT_EQ(SafeProjectPath::resolve("photos/a.jpg", folder / "via" / "project"), root / "photos" / "a.jpg");
    // A path that stands whole below it is given below the resolved base too.
    writeFile(root / "photos" / "b.jpg", "x");
    EXPECT_EQ(SafeProjectPath::resolve("photos/b.jpg", folder / "via" / "project"), root / "photos" / "b.jpg");
}

}  // namespace
}  // namespace selvarin
