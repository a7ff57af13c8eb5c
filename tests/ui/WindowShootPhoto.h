// The photos of the window tests' shoots: gradient fixtures from one camera
// body, told apart by their capture time.
#pragma once

#include "support/PhotoFixtures.h"

#include <string>

namespace selvarin::testing {

inline fixtures::PhotoFixtureOptions windowShootPhoto(const std::string& time, const std::string& subsec) {
    fixtures::PhotoFixtureOptions options;
    options.pattern = fixtures::FixturePattern::gradient;
    options.dateTimeOriginal = time;
    options.subSecTimeOriginal = subsec;
    options.model = "ILCE-7M3";
    return options;
}

}  // namespace selvarin::testing
