// Saves what a window test drew for a person to look at: `file`.png in
// $SELVARIN_SCREENSHOT_DIR when it is set, else in `scratch`, a folder of the
// test's own made on first use. Main thread, like the widgets it grabs.
#pragma once

#include "support/TempFolder.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace selvarin::testing {

inline void saveScreenshot(const QImage& image, const std::string& file, std::optional<TempFolder>& scratch) {
    ASSERT_FALSE(image.isNull());
    std::filesystem::path folder;
    if (const char* dir = std::getenv("SELVARIN_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
        folder = dir;
        std::filesystem::create_directories(folder);
    } else {
        if (!scratch) scratch.emplace();
        folder = scratch->path();
    }
    const std::filesystem::path path = folder / (file + ".png");
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    std::cout << "screenshot: " << path << "\n";
}

}  // namespace selvarin::testing
