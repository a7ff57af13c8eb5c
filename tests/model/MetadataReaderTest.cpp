/*
 * Writes small photo files into temporary folders, runs them through the metadata code and
 * compares the results field by field. MetadataReader::read takes a grant that decides which paths
 * may be opened, while readImageProperties takes just a path and returns the JSON tree that
 * displayInfo turns into short texts. Those texts are also tested straight from JSON literals,
 * without a file. The display cache is reached through static calls and outlives a single test, so
 * the test that uses it clears it first and again at the end.
 */
#include "model/ImageProperties.h"
#include "model/MetadataReader.h"
#include "platform/JsonTree.h"

#include "support/PhotoFixtures.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>

#include <filesystem>
#include <functional>
#include <thread>

namespace selvarin {
namespace {

using fixtures::PhotoFixtureOptions;
using fixtures::TempFolder;
using platform::Json;

// Grants reading below one folder, as an open project's access context would.
class FolderGrant : public PhotoAccessCheck {
public:
    explicit FolderGrant(std::filesystem::path root) : root_(std::move(root)) {}
    bool permitsReading(const std::filesystem::path& file) const override {
        // A textual comparison that does not touch the disk: /b/x.jpg seen from /a becomes
        // ../b/x.jpg and is refused, and a path that cannot be made relative comes out empty and
        // is refused too. A symbolic link below the root passes here, so turning down link.jpg is
        // left to the reader.
        const auto relative = file.lexically_relative(root_);
        return !relative.empty() && *relative.begin() != "..";
    }

private:
    std::filesystem::path root_;
};

// Dereferences the parse result unchecked, so the argument must be well-formed ISO 8601.
double utc1970(const char* iso) { return platform::parseIso8601(iso)->secondsSince1970(); }

struct FormatCase {
    const char* name;
    const char* file;
    std::function<void(const std::filesystem::path&, const PhotoFixtureOptions&)> write;
};

// The ARW entry has an upper-case extension, so reading has to work with that as well.
const FormatCase kFormats[] = {
    {"JPEG", "a.jpg", fixtures::writeJpegFixture},
    {"TIFF", "a.tif", fixtures::writeTiffFixture},
    {"PNG", "a.png", fixtures::writePngFixture},
    {"arw", "a.ARW", fixtures::writeArwFixture},
};

TEST(MetadataReader, ReadsTimeModelAndSerialFromEveryFormat) {
    TempFolder folder;
    const FolderGrant grant(folder.path());
    struct TimeCase {
        std::optional<std::string> subsec, offset;
        const char* raw;
        const char* precision;
        double parsed;
    };
    // The expected instant is the local time less its offset: 09:30:15 at +09:00 is 00:30:15 UTC,
    // and at -05:00 it is 14:30:15 UTC. Without an offset the text is taken as UTC. Subsecond
    // digits are joined to raw after a dot and added to parsed, so 25 adds 0.25 seconds.
    const TimeCase times[] = {
        {std::nullopt, std::nullopt, "2024:05:01 09:30:15", "秒", utc1970("2024-05-01T09:30:15Z")},
        {"25", "+09:00", "2024:05:01 09:30:15.25", "小数秒", utc1970("2024-05-01T00:30:15Z") + 0.25},
        {std::nullopt, "-05:00", "2024:05:01 09:30:15", "秒", utc1970("2024-05-01T14:30:15Z")},
        {"", std::nullopt, "2024:05:01 09:30:15.", "小数秒", utc1970("2024-05-01T09:30:15Z")},
    };
    for (const auto& format : kFormats) {
        for (const auto& t : times) {
            PhotoFixtureOptions photo;
            photo.dateTimeOriginal = "2024:05:01 09:30:15";
            photo.subSecTimeOriginal = t.subsec;
            photo.offsetTimeOriginal = t.offset;
            photo.model = "ILCE-7M3";
            photo.bodySerialNumber = "4012345";
            const auto path = folder / format.file;
            format.write(path, photo);
            const auto m = MetadataReader::read(path, grant);
            const std::string label = std::string(format.name) + " " + t.raw;
            EXPECT_EQ(m.captureTime.raw, t.raw) << label;
            EXPECT_EQ(m.captureTime.precision, t.precision) << label;
            // Ends the test on failure, since the next line dereferences parsed.
            ASSERT_TRUE(m.captureTime.parsed) << label;
            EXPECT_DOUBLE_EQ(m.captureTime.parsed->secondsSince1970(), t.parsed) << label;
            EXPECT_EQ(m.captureTime.offset, t.offset) << label;
            EXPECT_EQ(m.cameraModel, "ILCE-7M3") << label;
            EXPECT_EQ(m.cameraSerial, "4012345") << label;
            EXPECT_EQ(MetadataReader::read(path, grant), m) << "an unchanged file reads the same every time";
        }
    }
}

TEST(MetadataReader, MissingTimeAndUnparsableTime) {
    TempFolder folder;
    const FolderGrant grant(folder.path());
    PhotoFixtureOptions noTime;
    noTime.offsetTimeOriginal = "+09:00";
    fixtures::writeJpegFixture(folder / "none.jpg", noTime);
    const auto none = MetadataReader::read(folder / "none.jpg", grant);
    EXPECT_EQ(none.captureTime.precision, "不明");
    EXPECT_FALSE(none.captureTime.raw || none.captureTime.parsed);
    EXPECT_EQ(none.captureTime.offset, "+09:00") << "the offset is kept without a date";
    EXPECT_FALSE(none.cameraModel || none.cameraSerial);

    PhotoFixtureOptions bad;
    bad.dateTimeOriginal = "2024:05:01 09:30";
    // The date above stops at the minutes, and these 13 digits still get joined to it. The result
    // keeps raw and a subsecond precision although parsed stays empty, so precision must not be
    // taken as a sign that a time was parsed.
    bad.subSecTimeOriginal = std::string(13, '1');
    fixtures::writeJpegFixture(folder / "bad.jpg", bad);
    const auto unparsable = MetadataReader::read(folder / "bad.jpg", grant);
    EXPECT_EQ(unparsable.captureTime.precision, "小数秒") << "precision describes the texts found";
    EXPECT_EQ(unparsable.captureTime.raw, "2024:05:01 09:30." + std::string(13, '1'));
    EXPECT_FALSE(unparsable.captureTime.parsed);
}

TEST(MetadataReader, RefusalsAndUnreadableFiles) {
    TempFolder folder;
    const FolderGrant grant(folder.path());
    PhotoFixtureOptions photo;
    photo.dateTimeOriginal = "2024:05:01 09:30:15";
    photo.model = "ILCE-7M3";
    fixtures::writeJpegFixture(folder / "a.jpg", photo);

    TempFolder elsewhere;
    const FolderGrant otherGrant(elsewhere.path());
    const auto denied = MetadataReader::read(folder / "a.jpg", otherGrant);
    // The file itself is a good photo below the other grant's folder, so the result comes from the
    // refusal alone. It has its own precision text, distinct from the 不明 expected for the files
    // below.
    EXPECT_EQ(denied.captureTime, (CaptureTime{std::nullopt, std::nullopt, "アクセス未許可", std::nullopt}));
    EXPECT_FALSE(denied.cameraModel || denied.cameraSerial);

    fixtures::writeFileBytes(folder / "notes.jpg", {'h', 'e', 'l', 'l', 'o'});
    std::vector<std::uint8_t> truncated = fixtures::jpegFixtureBytes(photo);
    truncated.resize(40);
    fixtures::writeFileBytes(folder / "cut.jpg", truncated);
    std::filesystem::create_symlink(folder / "a.jpg", folder / "link.jpg");
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that opened
    // it like a regular file would hang this test. The assertion is needed because without the
    // pipe the loop would still pass, as it does for missing.jpg.
    ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
    for (const char* name : {"notes.jpg", "missing.jpg", "cut.jpg", "link.jpg", "pipe.jpg"}) {
        const auto m = MetadataReader::read(folder / name, grant);
        EXPECT_EQ(m.captureTime, (CaptureTime{std::nullopt, std::nullopt, "不明", std::nullopt})) << name;
        EXPECT_FALSE(m.cameraModel || m.cameraSerial) << name;
    }
}

TEST(MetadataReader, ReadsConcurrently) {
    TempFolder folder;
    const FolderGrant grant(folder.path());
    PhotoFixtureOptions photo;
    photo.dateTimeOriginal = "2024:05:01 09:30:15";
    photo.subSecTimeOriginal = "5";
    fixtures::writeArwFixture(folder / "a.ARW", photo);
    fixtures::writeJpegFixture(folder / "a.jpg", photo);
    const auto expected = MetadataReader::read(folder / "a.ARW", grant);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    // Odd threads read the ARW file and even ones the JPEG. Both were written from the same
    // options, so one expected capture time serves all 80 reads. The index is captured by value
    // because the loop goes on changing it.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 20; ++k)
                if (MetadataReader::read(folder / (i % 2 ? "a.ARW" : "a.jpg"), grant).captureTime !=
                    expected.captureTime)
                    ++mismatches;
        });
    // Joining first makes the count final and keeps the locals captured by reference alive while
    // threads use them.
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(ImageProperties, TextValuesThatAreNotUtf8ReadAsLatin1) {
    TempFolder folder;
    PhotoFixtureOptions photo;
    // Byte E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence that is not completed
    // here. The reader therefore has to convert it to C3 A9.
    photo.model = "Caf\xE9";
    fixtures::writeJpegFixture(folder / "a.jpg", photo);
    const auto properties = readImageProperties(folder / "a.jpg");
    ASSERT_TRUE(properties);
    EXPECT_EQ((*properties)["{TIFF}"]["Model"], "Caf\xC3\xA9");
    EXPECT_NO_THROW(platform::writeJson(*properties, platform::JsonWriteOptions::compactRecord()));
}

TEST(ImageProperties, ExposureEntriesAsNumbers) {
    TempFolder folder;
    PhotoFixtureOptions photo;
    photo.dateTimeOriginal = "2024:05:01 09:30:15";
    const auto path = folder / "a.jpg";
    fixtures::writeJpegFixture(path, photo);
    {
        auto image = Exiv2::ImageFactory::open(path.string());
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
        // The cast selects the 16-bit unsigned type; a bare 400 is an int and would be stored as a
        // signed 32-bit value.
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
        exif["Exif.Photo.FocalLength"] = Exiv2::URational(50, 1);
        exif["Exif.Photo.LensModel"] = "FE 50mm F1.8";
        // The edits above change the tags in memory, and this call puts them into the file that is
        // read next.
        image->writeMetadata();
    }
    const auto properties = readImageProperties(path);
    ASSERT_TRUE(properties);
    const auto info = MetadataReader::displayInfo(*properties);
    EXPECT_EQ(info.capture, "2024:05:01 09:30:15");
    EXPECT_EQ(info.lens, "FE 50mm F1.8");
    EXPECT_EQ(info.exposure, "1/250s  f/2.8  ISO 400  50mm");
}

TEST(DisplayExifInfo, ExposureLine) {
    struct Case {
        Json exif;
        std::optional<std::string> exposure;
    };
    // Times below one second become a rounded reciprocal: 0.3 gives 3.33 and so 1/3s. From 1
    // upwards, and for 0, which has no reciprocal, one decimal is shown. ISO is cut to a whole
    // number, 640.9 to 640, and dropped when too large. Arrays supply their first element, text is
    // ignored, and missing parts leave no extra gap.
    const Case cases[] = {
        {{{"ExposureTime", 0.004}}, "1/250s"},
        {{{"ExposureTime", 1.0 / 3}}, "1/3s"},
        {{{"ExposureTime", 0.3}}, "1/3s"},
        {{{"ExposureTime", 1.5}}, "1.5s"},
        {{{"ExposureTime", 2}}, "2.0s"},
        {{{"ExposureTime", 1}}, "1.0s"},
        {{{"ExposureTime", 0}}, "0.0s"},
        {{{"ExposureTime", Json::array({0.5})}}, "1/2s"},
        {{{"ExposureTime", "1/250"}}, std::nullopt},
        {{{"FNumber", 2.8}}, "f/2.8"},
        {{{"ISOSpeedRatings", Json::array({100, 200})}}, "ISO 100"},
        {{{"ISOSpeedRatings", 640.9}}, "ISO 640"},
        {{{"ISOSpeedRatings", 1e300}}, std::nullopt},
        {{{"ISOSpeedRatings", Json::array()}}, std::nullopt},
        {{{"FocalLength", 50}}, "50mm"},
        {{{"ExposureTime", 0.004}, {"FNumber", 2.8}, {"ISOSpeedRatings", Json::array({100})}, {"FocalLength", 50}},
         "1/250s  f/2.8  ISO 100  50mm"},
        {{{"FNumber", 4}, {"FocalLength", 24}}, "f/4.0  24mm"},
        {Json::object(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MetadataReader::displayInfo(Json{{"{Exif}", c.exif}}).exposure, c.exposure) << c.exif.dump();

    EXPECT_EQ(MetadataReader::displayInfo(Json{{"{TIFF}", {{"Model", "X"}}}}), DisplayExifInfo{});
    const auto wrongKinds = MetadataReader::displayInfo(Json{{"{Exif}", {{"DateTimeOriginal", 5}, {"LensModel", true}}}});
    EXPECT_FALSE(wrongKinds.capture || wrongKinds.lens || wrongKinds.exposure);
}

TEST(DisplayExifInfo, CacheReplacesAndClears) {
    MetadataReader::clearDisplayCache();
    EXPECT_EQ(MetadataReader::cachedDisplayInfo("/p/a.jpg"), nullptr);
    MetadataReader::storeDisplayInfo("/p/a.jpg", {"a", std::nullopt, std::nullopt});
    MetadataReader::storeDisplayInfo("/p/a.jpg", {"b", "lens", std::nullopt});
    // Taken before the cache is cleared, so the last check can show that the held value does not
    // depend on the cache entry.
    const auto box = MetadataReader::cachedDisplayInfo("/p/a.jpg");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->value(), (DisplayExifInfo{"b", "lens", std::nullopt}));
    MetadataReader::clearDisplayCache();
    EXPECT_EQ(MetadataReader::cachedDisplayInfo("/p/a.jpg"), nullptr);
    EXPECT_EQ(box->value().capture, "b") << "a held box stays valid";
}

}  // namespace
}  // namespace selvarin
