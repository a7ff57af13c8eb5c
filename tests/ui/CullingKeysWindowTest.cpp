// The culling keys against the window's other controls, in the real
// application offscreen with real key and mouse events: a file name typed
// into the sidebar's search stays text (the list it filters may be rebuilt
// under the field) and decides no photo, and a dragged toolbar slider leaves
// the keys with the photos.
#include "ui/AppWindowRig.h"

#include "store/AppStore.h"
#include "support/PhotoFixtures.h"
#include "support/ShootPhotos.h"
#include "support/TempFolder.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/shell/RootView.h"
#include "ui/comparison/WorkspaceView.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace selvarin::testing {
namespace {

// Two bursts an hour apart, three exposures each: DSC01000… and DSC09240….
fs::path writeTwoBursts(const fs::path& parent) {
    // The folder name is deliberately not ASCII, so opening the project also passes a Japanese
    // path through the program.
    const fs::path folder = parent / "二つの連写";
    fs::create_directories(folder);
    for (int i = 0; i < 3; ++i) {
        // Gives the sub-second parts 100, 400 and 700, so the three exposures of a burst share one
        // clock second yet differ in capture time.
        const std::string subsec = std::to_string(100 + 300 * i);
        char name[32];
        // The zero is part of the pattern and the number fills four digits, so 1000 becomes
        // DSC01000.JPG and 9240 below becomes DSC09240.JPG. The path is built before the second
        // snprintf overwrites the buffer.
        std::snprintf(name, sizeof name, "DSC0%04d.JPG", 1000 + i);
        fixtures::writeJpegFixture(folder / name, shootPhoto("2024:06:15 10:00:00", subsec));
        std::snprintf(name, sizeof name, "DSC0%04d.JPG", 9240 + i);
        fixtures::writeJpegFixture(folder / name, shootPhoto("2024:06:15 11:00:00", subsec));
    }
    return folder;
}

class KeysWindowRig : public AppWindowRig {
public:
    explicit KeysWindowRig(bool simple) {
        app.session().setSimpleInterface(simple);
        pump();
        for (int i = 0; i < 3; ++i) closeSheets();
    }

    // Must keep returning void, because a failed ASSERT leaves only this function. Callers wrap
    // the call in ASSERT_NO_FATAL_FAILURE so that their test stops as well.
    void open(const fs::path& folder) {
        store().opening().openChosenFolder(folder);
        // Both conditions are needed: a project may be present while the request to open it is
        // still marked as running.
        ASSERT_TRUE(settle([&] {
            return store().core().project().has_value() && !store().core().openRequest().isOpeningProject;
        }));
        for (int i = 0; i < 3; ++i) closeSheets();
        if (store().opening().state().showingStartBoard) store().opening().setShowingStartBoard(false);
        pump();
        // Qt gives a widget keyboard focus only in the active window; without this the later check
        // of QApplication::focusWidget() could not hold.
        window().activateWindow();
        pump();
    }

    // Returns a copy keyed by photo id, so a snapshot taken earlier stays as it was while the
    // store changes, and two snapshots compare photo by photo. A project must be open, since the
    // optional is dereferenced unchecked.
    std::map<platform::Uuid, ReviewState> reviews() {
        std::map<platform::Uuid, ReviewState> out;
        for (const auto& a : store().core().project()->assets) out[a.id] = a.review;
        return out;
    }
    // Compared beside reviews(), since a step added to the history shows even when the review
    // states end up equal. Call it only after open().
    std::size_t undoSteps() { return store().core().open().v12Record->undoHistory.size(); }

    // Takes ASCII letters and digits only: whatever is neither a digit nor a capital is computed
    // as a lower-case letter. For example '9' gives Qt::Key_9, while 'D' and 'd' both give
    // Qt::Key_D and differ in the Shift modifier and the text sent.
    void typeText(const std::string& text) {
        for (const char c : text) {
            const int key = c >= '0' && c <= '9' ? Qt::Key_0 + (c - '0')
                            : c >= 'A' && c <= 'Z' ? Qt::Key_A + (c - 'A')
                                                   : Qt::Key_A + (c - 'a');
            const bool upper = c >= 'A' && c <= 'Z';
            press(key, QString(QChar(c)), upper ? Qt::ShiftModifier : Qt::NoModifier);
        }
    }
    // The position is in the widget's own coordinates and the global one is derived from it. The
    // event can live on the stack because sendEvent delivers it before returning and takes no
    // ownership.
    void mouse(QWidget* to, QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, to->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }
};

struct SearchCase {
    std::string name;
    bool simple;
    const char* field;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SearchCase; failure messages then show the case name instead of raw bytes.
void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class SidebarSearchTyping : public ::testing::TestWithParam<SearchCase> {};

// Typing a file name whose digits are culling keys, while the list it
// filters is rebuilt: every key stays in the field, no photo is decided.
TEST_P(SidebarSearchTyping, AFileNameTypedIntoTheSearchDecidesNoPhoto) {
    KeysWindowRig rig(GetParam().simple);
    ASSERT_NO_FATAL_FAILURE(rig.open(writeTwoBursts(rig.photos.path())));
    auto* search = rig.root().findChild<QLineEdit*>(GetParam().field);
    ASSERT_NE(search, nullptr);
    // A hidden field cannot take the focus, so its appearance is awaited before setFocus.
    ASSERT_TRUE(rig.settle([&] { return search->isVisible(); }));
    search->setFocus(Qt::MouseFocusReason);
    rig.pump();
    ASSERT_EQ(QApplication::focusWidget(), search);
    // Taken once the field has the focus, so that only the typing can account for a difference.
    const auto before = rig.reviews();
    const std::size_t steps = rig.undoSteps();

    // This spells the second file of the second burst; the two digits typed next turn the text
    // into one that no written file name contains.
    rig.typeText("DSC09241");
    rig.typeText("20");

    EXPECT_EQ(rig.reviews(), before) << "a digit typed into the search decided a photo";
    EXPECT_EQ(rig.undoSteps(), steps);
    // The field is looked up again through the focus and compared by object name, because the one
    // found earlier may have been replaced during the typing; the old pointer is not used from
    // here on.
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr) << "the search lost the keyboard";
    EXPECT_EQ(field->objectName(), QString::fromUtf8(GetParam().field));
    EXPECT_EQ(field->text(), QStringLiteral("DSC0924120"));
    EXPECT_EQ(rig.store().navigation().state().groupSearch, "DSC0924120");
}

INSTANTIATE_TEST_SUITE_P(Interfaces, SidebarSearchTyping,
                         ::testing::Values(SearchCase{"detailed", false, "sidebar.search"},
                                           SearchCase{"simple", true, "friendlySidebar.search"}),
                         [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

class ToolbarSliderDrag : public ::testing::TestWithParam<const char*> {};

// After a drag of a toolbar slider the keep key still decides the active photo.
TEST_P(ToolbarSliderDrag, LeavesTheCullingKeysWithThePhotos) {
    KeysWindowRig rig(false);
    ASSERT_NO_FATAL_FAILURE(rig.open(writeTwoBursts(rig.photos.path())));
    ui::WorkspaceView* workspace = rig.root().workspace();
    ASSERT_NE(workspace, nullptr);
    // The second tile is taken by index below, so at least two must exist first.
    ASSERT_TRUE(rig.settle([&] { return workspace->grid()->tiles().size() >= 2; }));
    ui::PhotoCanvasWidget* canvas = workspace->grid()->tiles().at(1)->canvas();
    const QPointF middle(canvas->width() / 2.0, canvas->height() / 2.0);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, middle.toPoint());
    rig.pump();
    // The active photo is read back from the store after the click, so the key's effect is checked
    // on the photo the program itself holds active.
    const auto active = rig.store().core().activeAssetID();
    ASSERT_TRUE(active.has_value());

    auto* slider = rig.root().findChild<QSlider*>(GetParam());
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->isVisible());
    // Pressed and released as the window system delivers a click, dragged in between.
    const QPoint from(slider->width() / 2, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    // A move changes no button, hence Qt::NoButton, while the left button stays in the held set;
    // that is what makes this a drag. The release below happens at the same point, 8 pixels to the
    // right.
    rig.mouse(slider, QEvent::MouseMove, from + QPointF(8, 0), Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, from + QPoint(8, 0));
    rig.pump();

    rig.press(Qt::Key_P, QStringLiteral("p"));
    // Each poll fetches a fresh copy of the reviews, so a decision applied a little after the key
    // press is still seen.
    EXPECT_TRUE(rig.settle([&] { return rig.reviews()[*active] == ReviewState::keep; }))
        << "the keep key was ignored after the slider's drag: " << rig.store().commands().lastWorkflowKeyboardOutcome();
}

INSTANTIATE_TEST_SUITE_P(Sliders, ToolbarSliderDrag, ::testing::Values("toolbar.photoSize", "toolbar.exposure"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Test names may not contain a dot, so the part up to it is cut off:
                             // "toolbar.photoSize" becomes "photoSize".
                             return name.substr(name.find('.') + 1);
                         });

}  // namespace
}  // namespace selvarin::testing
