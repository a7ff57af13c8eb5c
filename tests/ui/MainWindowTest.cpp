/*
 * Shows the main window once with test services, checks its name, title and Japanese label, then
 * grabs it and saves the picture as a PNG. The label is checked by text, font and glyphs, the
 * picture by its size and by how many pixels differ from the background.
 */
#include "ui/MainWindow.h"

#include "support/QtTestApplication.h"
#include "support/TempFolder.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Where screenshots go: $SELVARIN_SCREENSHOT_DIR, else `scratch`, a folder
// of the test's own that goes with it.
fs::path screenshotFolder(std::optional<selvarin::testing::TempFolder>& scratch) {
    // A variable set to an empty string counts as unset.
    if (const char* dir = std::getenv("SELVARIN_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
        fs::create_directories(dir);
        return dir;
    }
    return scratch.emplace().path();
}

// Pixels that differ from the window's background colour.
int inkedPixels(const QImage& image) {
    // Takes the pixel at (2, 2) as the background, so the image must be at least 3 by 3 and
    // nothing may be drawn in that corner.
    const QRgb background = image.pixel(2, 2);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != background ? 1 : 0;
    }
    return count;
}

using MainWindowTest = selvarin::testing::QtTest;

}  // namespace

TEST_F(MainWindowTest, OpensAsTheMainWindowAndDrawsJapaneseText) {
    selvarin::testing::TestServices services;
    selvarin::ui::MainWindow window(services.services());
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(window.objectName(), "main");
    EXPECT_EQ(window.windowTitle(), "Selvarin");

    auto* label = window.findChild<QLabel*>("welcome.placeholder");
    ASSERT_NE(label, nullptr);
    const QString text = label->text();
    EXPECT_EQ(text, QStringLiteral("写真フォルダを開いてください"));
    // The font actually used holds the kanji and kana, not a fallback box.
    EXPECT_EQ(QFontInfo(label->font()).family(), QStringLiteral("Noto Sans CJK JP"));
    const QFontMetrics metrics(label->font());
    for (const QChar character : text) EXPECT_TRUE(metrics.inFont(character)) << int(character.unicode());

    const QImage screenshot = window.grab().toImage();
    ASSERT_FALSE(screenshot.isNull());
    // The grab is in device pixels: at a ratio of 2, an 800 by 600 window gives 1600 by 1200.
    EXPECT_EQ(screenshot.size(), window.size() * window.devicePixelRatio());
    EXPECT_GT(inkedPixels(screenshot), 200);  // the text was drawn

    // Held in the test's scope so that a temporary folder outlasts the save and the size check
    // below.
    std::optional<selvarin::testing::TempFolder> scratch;
    const fs::path file = screenshotFolder(scratch) / "main-window.png";
    ASSERT_TRUE(screenshot.save(QString::fromStdString(file.string()), "PNG"));
    std::cout << "screenshot: " << file << "\n";
    EXPECT_GT(fs::file_size(file), 0u);
}
