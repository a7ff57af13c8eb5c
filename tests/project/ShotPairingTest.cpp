/*
 * Checks how ProjectScanner::pairShots joins a RAW file and a JPEG of one exposure into one shot.
 * Each table row lists files, which assetOf turns into asset records with random shot IDs; the
 * test keeps a copy, lets pairShots change the list in place and compares the two. A row states
 * its result by position in the file list, so the order of its three lists must agree. The rows
 * cover name matching, camera and time agreement, and groups with too many candidates.
 */
#include "project/ProjectScanner.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace selvarin {
namespace {

// The defaults describe one and the same exposure. A row that gives only paths, such as x.arw and
// x.jpg, therefore has files that agree in time, model and serial, and a row spells out only the
// values that should differ.
struct File {
    std::string path;  // relative to the root
    // The time is kept as text, and the fraction counts: 10:00:00 beside 10:00:00.120 leaves the
    // pair unresolved. With nullopt the file has no capture time, and two files without one are
    // not paired either.
    std::optional<std::string> time = "2024:06:15 10:00:00.120";
    std::optional<std::string> model = "ILCE-7M3";
    std::optional<std::string> serial = "4012345";
};

struct PairingCase {
    const char* name;
    // GoogleTest finds this by argument lookup and prints the row's name in a failure instead of
    // the raw bytes of the struct.
    friend void PrintTo(const PairingCase& c, std::ostream* os) { *os << c.name; }
    std::vector<File> files;
    // Per file, the index of the first file sharing its shot.
    std::vector<int> shotOf;
    // Three states: absent when no RAW and JPEG share a folder and stem, false when such a pair
    // was settled, true when it could not be. A PNG of the same stem takes the state of its group,
    // though it keeps a shot of its own.
    std::vector<std::optional<bool>> unresolved;
};

// Each record starts with a random shot ID of its own, so equal IDs after the call can only come
// from pairing.
AssetRecord assetOf(const File& f) {
    AssetRecord a;
    a.id = platform::Uuid::random();
    a.shotID = platform::Uuid::random();
    a.originalRelativePath = f.path;
    a.currentRelativePath = f.path;
    // Without a slash the name starts at 0. For Shoot/DSC001.ARW the slash is at 5, so the name
    // starts at 6 and is DSC001.ARW.
    a.originalName = f.path.substr(f.path.rfind('/') == std::string::npos ? 0 : f.path.rfind('/') + 1);
    // Cuts at the last dot, so A.B.arw gives arw, and keeps the case as written: ARW stays ARW.
    a.ext = a.originalName.substr(a.originalName.rfind('.') + 1);
    a.captureTime.raw = f.time;
    a.cameraModel = f.model;
    a.cameraSerial = f.serial;
    return a;
}


class ShotPairing : public ::testing::TestWithParam<PairingCase> {};

TEST_P(ShotPairing, PairsOnlyOneRawWithOneMatchingJpeg) {
    const PairingCase& c = GetParam();
    std::vector<AssetRecord> assets;
    for (const File& f : c.files) assets.push_back(assetOf(f));
    const std::vector<AssetRecord> before = assets;
    ProjectScanner::pairShots(assets);

    ASSERT_EQ(assets.size(), c.files.size());
    for (std::size_t i = 0; i < assets.size(); ++i) {
        SCOPED_TRACE(c.files[i].path);
        EXPECT_EQ(assets[i].id, before[i].id) << "the list keeps its order";
        EXPECT_EQ(assets[i].shotID, assets[static_cast<std::size_t>(c.shotOf[i])].shotID);
        // Equality alone would also pass if all files were merged into one shot, so files of
        // different shots must differ too.
        for (std::size_t j = 0; j < assets.size(); ++j)
            if (c.shotOf[j] != c.shotOf[i]) {
                EXPECT_NE(assets[i].shotID, assets[j].shotID);
            }
        EXPECT_EQ(assets[i].pairingUnresolved, c.unresolved[i]);
        // A file whose entry is its own index gives the shot its ID. In jpegBeforeRaw the entries
        // are 1 and 1, so the JPEG takes the ID of the RAW although it is listed first.
        if (c.shotOf[i] == static_cast<int>(i)) {
            EXPECT_EQ(assets[i].shotID, before[i].shotID) << "the first file of a shot keeps its shot ID";
        }
    }
}

const std::optional<bool> absent;

// In the last row a.arw and a.jpg (0 and 2) and b.arw and b.jpg (1 and 4) pair up across the list,
// while c.jpg keeps its own shot and an absent state. This gives 0, 1, 0, 3, 1 and shows that
// pairs need not be neighbours.
INSTANTIATE_TEST_SUITE_P(
    ProjectScanner, ShotPairing,
    ::testing::Values(
        PairingCase{"rawAndJpegOfOneExposure", {{"IMG_0001.ARW"}, {"img_0001.jpg"}}, {0, 0}, {false, false}},
        PairingCase{"jpegBeforeRaw", {{"x.JPG"}, {"x.arw"}}, {1, 1}, {false, false}},
        PairingCase{"foldersDifferOnlyInCase", {{"Shoot/DSC001.ARW"}, {"shoot/dsc001.jpg"}}, {0, 0}, {false, false}},
        PairingCase{"otherFolders", {{"a/DSC001.ARW"}, {"b/DSC001.JPG"}}, {0, 1}, {absent, absent}},
        PairingCase{"accentedStemsDifferOnlyInCase", {{"\u00C91.ARW"}, {"\u00E91.jpg"}}, {0, 0}, {false, false}},
        PairingCase{"accentedFoldersDifferOnlyInCase", {{"\u00D6l/DSC1.ARW"}, {"\u00F6L/dsc1.jpg"}}, {0, 0}, {false, false}},
        PairingCase{"greekAndCyrillicStems", {{"\u0394\u0416.ARW"}, {"\u03B4\u0436.jpg"}}, {0, 0}, {false, false}},
        // An accent written as a combining mark, as some file systems store it, is the same letter.
        PairingCase{"decomposedAccent", {{"Cafe\u0301.ARW"}, {"caf\u00E9.jpg"}}, {0, 0}, {false, false}},
        PairingCase{"accentIsNotCase", {{"\u00C91.ARW"}, {"e1.jpg"}}, {0, 1}, {absent, absent}},
        PairingCase{"stemWithADot", {{"A.B.arw"}, {"a.b.JPG"}}, {0, 0}, {false, false}},
        PairingCase{"jpegExtension", {{"x.arw"}, {"x.JPEG"}}, {0, 0}, {false, false}},
        PairingCase{"oneSerialMissing", {{"x.arw"}, {"x.jpg", "2024:06:15 10:00:00.120", "ILCE-7M3", std::nullopt}}, {0, 0}, {false, false}},
        PairingCase{"bothCamerasMissing", {{"x.arw", "2024:06:15 10:00:00", std::nullopt, std::nullopt}, {"x.jpg", "2024:06:15 10:00:00", std::nullopt, std::nullopt}}, {0, 0}, {false, false}},
        PairingCase{"serialsDiffer", {{"x.arw"}, {"x.jpg", "2024:06:15 10:00:00.120", "ILCE-7M3", "999"}}, {0, 1}, {true, true}},
        PairingCase{"modelsDiffer", {{"x.arw"}, {"x.jpg", "2024:06:15 10:00:00.120", "ILCE-9", "4012345"}}, {0, 1}, {true, true}},
        PairingCase{"editedJpegWithoutSubseconds", {{"x.arw"}, {"x.jpg", "2024:06:15 10:00:00"}}, {0, 1}, {true, true}},
        PairingCase{"rawWithoutCaptureTime", {{"x.arw", std::nullopt}, {"x.jpg"}}, {0, 1}, {true, true}},
        PairingCase{"bothWithoutCaptureTime", {{"x.arw", std::nullopt}, {"x.jpg", std::nullopt}}, {0, 1}, {true, true}},
        PairingCase{"twoJpegsBesideARaw", {{"x.arw"}, {"x.jpg"}, {"x.jpeg"}}, {0, 1, 2}, {true, true, true}},
        PairingCase{"twoRawsBesideAJpeg", {{"a/x.arw"}, {"a/X.ARW"}, {"a/x.jpg"}}, {0, 1, 2}, {true, true, true}},
        PairingCase{"rawWithTiff", {{"x.arw"}, {"x.tif"}}, {0, 1}, {absent, absent}},
        PairingCase{"pairBesideAPng", {{"x.arw"}, {"x.png"}, {"x.jpg"}}, {0, 1, 0}, {false, false, false}},
        PairingCase{"unsettledPairBesideAPng", {{"x.arw"}, {"x.png"}, {"x.jpg", std::nullopt}}, {0, 1, 2}, {true, true, true}},
        PairingCase{"loneJpeg", {{"x.jpg"}}, {0}, {absent}},
        PairingCase{"loneRaw", {{"x.arw"}}, {0}, {absent}},
        PairingCase{"twoPairsAndAStranger",
                    {{"a.arw", "2024:06:15 10:00:01"}, {"b.arw", "2024:06:15 10:00:02"}, {"a.jpg", "2024:06:15 10:00:01"},
                     {"c.jpg"}, {"b.jpg", "2024:06:15 10:00:02"}},
                    {0, 1, 0, 3, 1}, {false, false, false, absent, false}}),
    [](const ::testing::TestParamInfo<PairingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
