// The photos of the tests' shoots: gradient fixtures from one camera body
// (its model and serial number), told apart by their capture time; and the
// small shoot of three JPEGs the window tests open.
#pragma once

#include "support/PhotoFixtures.h"

#include <filesystem>
#include <string>

namespace selvarin::testing {

inline fixtures::PhotoFixtureOptions shootPhoto(const std::string& time, const std::string& subsec) {
    fixtures::PhotoFixtureOptions photo;
    photo.pattern = fixtures::FixturePattern::gradient;
    photo.dateTimeOriginal = time;
    photo.subSecTimeOriginal = subsec;
    photo.model = "ILCE-7M3";
    photo.bodySerialNumber = "4012345";
    return photo;
}

// The folder `name` under `parent` with three JPEGs: two half a second apart
// at 10:00 on 15 June 2024 and a third taken at `lastTime` (EXIF time text).
inline std::filesystem::path writeThreePhotoShoot(const std::filesystem::path& parent, const std::string& name,
                                                  const std::string& lastTime) {
    const std::filesystem::path folder = parent / name;
    std::filesystem::create_directories(folder);
    fixtures::writeJpegFixture(folder / "DSC01000.JPG", shootPhoto("2024:06:15 10:00:00", "100"));
    fixtures::writeJpegFixture(folder / "DSC01001.JPG", shootPhoto("2024:06:15 10:00:00", "600"));
    fixtures::writeJpegFixture(folder / "DSC01002.JPG", shootPhoto(lastTime, "000"));
    return folder;
}

}  // namespace selvarin::testing
