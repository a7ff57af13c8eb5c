/*
 * Checks how the project.json of a photo folder is found from the folder's path alone. The tests
 * build a folder called Wedding inside a temporary folder, put records folders or look-alikes into
 * it and compare the path that locate() returns. A real records folder with the derived name wins,
 * then a single other one; with none the derived path comes back, and several end in an error.
 */
#include "project/PortableRecordLocation.h"

#include "model/OLError.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

namespace fs = std::filesystem;

struct Folder {
    testing::TempFolder temp;
    fs::path root = temp.path() / "Wedding";
    Folder() { fs::create_directories(root); }
    void records(const std::string& name) { testing::writeFile(root / name / "project.json", "{}"); }
};

TEST(PortableRecordLocation, PrefersTheRecordsFolderNamedAfterThePhotoFolder) {
    Folder f;
    f.records("99_選別記録_Wedding");
    f.records("99_選別記録_Old");
    EXPECT_EQ(PortableRecordLocation::locate(f.root), f.root / "99_選別記録_Wedding" / "project.json");
}

TEST(PortableRecordLocation, FindsTheOneRecordsFolderOfARenamedPhotoFolder) {
    Folder f;
    f.records("99_選別記録_Old");
    // Both look-alikes share the name prefix, but neither is a folder holding a project.json, so
    // one candidate is left and the choice is clear.
    fs::create_directories(f.root / "99_選別記録_Empty");  // no records inside
    testing::writeFile(f.root / "99_選別記録_file", "not a folder");
    EXPECT_EQ(PortableRecordLocation::locate(f.root), f.root / "99_選別記録_Old" / "project.json");
}

TEST(PortableRecordLocation, KeepsTheDerivedPathWhenNoRecordsExist) {
    Folder f;
    fs::create_directories(f.root / "photos");
    EXPECT_EQ(PortableRecordLocation::locate(f.root), f.root / "99_選別記録_Wedding" / "project.json");
    // The photo folder need not exist: the name is still derived from its last path part.
    EXPECT_EQ(PortableRecordLocation::locate(f.temp.path() / "missing"),
              f.temp.path() / "missing" / "99_選別記録_missing" / "project.json");
}

TEST(PortableRecordLocation, RefusesSeveralRecordsFoldersAndNamesThem) {
    Folder f;
    // B is created before A, while the message must list A first, so the order cannot be that of
    // creation.
    f.records("99_選別記録_B");
    f.records("99_選別記録_A");
    try {
        PortableRecordLocation::locate(f.root);
        FAIL() << "a records folder was chosen";
    } catch (const OLError& e) {
        EXPECT_EQ(e.kind(), OLError::Kind::conflict);
        EXPECT_EQ(e.description(),
                  "案件フォルダに記録フォルダが複数あります（99_選別記録_A、99_選別記録_B）。"
                  "どの記録を使うか決められないため開きませんでした。記録は変更していません。");
    }
}

TEST(PortableRecordLocation, NeverFollowsALinkToRecordsElsewhere) {
    Folder f;
    testing::writeFile(f.temp.path() / "elsewhere/project.json", "{}");
    fs::create_directory_symlink(f.temp.path() / "elsewhere", f.root / "99_選別記録_Linked");
    EXPECT_EQ(PortableRecordLocation::locate(f.root), f.root / "99_選別記録_Wedding" / "project.json");
    // A link in place of the derived folder is not taken either.
    fs::create_directory_symlink(f.temp.path() / "elsewhere", f.root / "99_選別記録_Wedding");
    f.records("99_選別記録_Real");
    EXPECT_EQ(PortableRecordLocation::locate(f.root), f.root / "99_選別記録_Real" / "project.json");
}

}  // namespace
}  // namespace selvarin
