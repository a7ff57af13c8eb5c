// The application-wide key filter over a plain widget: keys the workspace
// takes are swallowed and run once, a text field keeps its typing, and the
// Qt key events read as the workspace's keys.
#include "ui/keys/WorkspaceKeyFilter.h"

#include "store/DecisionFixtures.h"
#include "support/QtTestApplication.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

namespace selvarin::testing {
namespace {

// A widget that counts the key presses that reach it.
class CountingWidget final : public QWidget {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++presses;
        QWidget::keyPressEvent(event);
    }
};

class WorkspaceKeyFilterTest : public QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        decisions = std::make_unique<DecisionFixture>();
        filter = std::make_unique<ui::WorkspaceKeyFilter>(decisions->rig.store.core(), decisions->rig.store.commands());
        application().installEventFilter(filter.get());
        windowHolder = std::make_unique<CountingWidget>();
        auto* layout = new QVBoxLayout(windowHolder.get());
        field = new QLineEdit(windowHolder.get());
        layout->addWidget(field);
    }
    void TearDown() override {
        application().removeEventFilter(filter.get());
        windowHolder.reset();
        filter.reset();
        decisions.reset();
        QtTest::TearDown();
    }
    bool send(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString& text = {}, bool repeat = false) {
        QKeyEvent event(type, key, modifiers, text, repeat);
        QApplication::sendEvent(to, &event);
        return event.isAccepted();
    }
    void nextTurn() { QCoreApplication::processEvents(); }
    std::size_t undoSteps() const { return decisions->history().undoHistory.size(); }
    ReviewState firstShownReview() const {
        const platform::Uuid id = decisions->rig.store.core().presentation().presentation.slots.front().assetID;
        for (const auto& a : decisions->project().assets)
            if (a.id == id) return a.review;
        return ReviewState::unreviewed;
    }

    std::unique_ptr<DecisionFixture> decisions;
    std::unique_ptr<ui::WorkspaceKeyFilter> filter;
    std::unique_ptr<CountingWidget> windowHolder;
    QLineEdit* field = nullptr;
    CountingWidget& window() { return *windowHolder; }
};

TEST_F(WorkspaceKeyFilterTest, ALetterKeyIsTakenAndSwallowed) {
    send(&window(), QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, "p");
    EXPECT_EQ(window().presses, 0);
    EXPECT_EQ(firstShownReview(), ReviewState::keep);
    EXPECT_EQ(decisions->rig.store.commands().lastWorkflowKeyboardOutcome(), "accepted");
}

TEST_F(WorkspaceKeyFilterTest, AnUnknownKeyReachesTheWidget) {
    send(&window(), QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
    EXPECT_EQ(window().presses, 1);
    EXPECT_EQ(undoSteps(), 0u);
}

TEST_F(WorkspaceKeyFilterTest, ATextFieldKeepsItsTypingAndItsReturn) {
    send(field, QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, "p");
    EXPECT_EQ(field->text(), "p");
    nextTurn();
    send(field, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_EQ(firstShownReview(), ReviewState::unreviewed);
    EXPECT_EQ(decisions->rig.store.commands().lastWorkflowKeyboardOutcome(), "blocked_by_focus_or_modal");
}

TEST_F(WorkspaceKeyFilterTest, TheShortcutCheckTakesTheKeyBeforeAcceleratorsAndRunsItOnce) {
    EXPECT_TRUE(send(&window(), QEvent::ShortcutOverride, Qt::Key_Return)) << "accepted: no accelerator fires";
    EXPECT_EQ(undoSteps(), 1u);
    send(&window(), QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(window().presses, 0) << "the press that follows is swallowed";
    EXPECT_EQ(undoSteps(), 1u) << "and not run again";
    nextTurn();
    send(&window(), QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(undoSteps(), 2u) << "the next press is a key of its own";
}

TEST_F(WorkspaceKeyFilterTest, AKeyNotTakenLeavesTheShortcutCheckAlone) {
    QKeyEvent check(QEvent::ShortcutOverride, Qt::Key_Q, Qt::NoModifier, "q");
    check.ignore();
    QApplication::sendEvent(&window(), &check);
    EXPECT_FALSE(check.isAccepted());
}

TEST_F(WorkspaceKeyFilterTest, AHeldKeyActsOnce) {
    send(&window(), QEvent::KeyPress, Qt::Key_Return);
    nextTurn();
    send(&window(), QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, {}, true);
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_EQ(window().presses, 1) << "the repeat goes on to the widget";
}

TEST_F(WorkspaceKeyFilterTest, CtrlASelectsThePhotosOnScreen) {
    send(&window(), QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "\x01");
    EXPECT_EQ(decisions->rig.store.display().state().displayRotationSelection.size(),
              decisions->rig.store.core().presentation().presentation.slots.size());
    EXPECT_EQ(window().presses, 0);
}

TEST_F(WorkspaceKeyFilterTest, NoKeyActsWhileAMenuIsOpen) {
    QMenu menu;
    menu.addAction("項目");
    menu.show();
    EXPECT_TRUE(filter->isMenuTracking());
    send(&window(), QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, "p");
    EXPECT_EQ(undoSteps(), 0u);
    menu.hide();
    nextTurn();
    EXPECT_FALSE(filter->isMenuTracking());
    send(&window(), QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, "p");
    EXPECT_EQ(firstShownReview(), ReviewState::keep);
}

TEST_F(WorkspaceKeyFilterTest, TheEventBeingHandledIsTheCurrentKeyDown) {
    EXPECT_FALSE(filter->currentKeyDownEvent());
    send(field, QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    ASSERT_TRUE(filter->currentKeyDownEvent());
    EXPECT_FALSE(filter->currentKeyDownEvent()->allowedByInputGuard) << "a text field has the keyboard";
    nextTurn();
    EXPECT_FALSE(filter->currentKeyDownEvent()) << "forgotten once the key is handled";
}

struct QtKeyCase {
    std::string name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    quint32 nativeModifiers;
    WorkspaceKeyCode code;
    std::uint32_t flags;
    std::string characters;
};
std::ostream& operator<<(std::ostream& out, const QtKeyCase& c) { return out << c.name; }

class QtKeyReading : public ::testing::TestWithParam<QtKeyCase> {};

TEST_P(QtKeyReading, ReadsAsTheWorkspacesKey) {
    const QtKeyCase& c = GetParam();
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, 0, 0, c.nativeModifiers, c.text);
    const WorkspaceKeyEvent read = ui::WorkspaceKeyFilter::keyEvent(event);
    EXPECT_EQ(read.key, c.code);
    EXPECT_EQ(read.modifiers, c.flags);
    EXPECT_EQ(read.characters, c.characters);
}

namespace km = key_modifier;
INSTANTIATE_TEST_SUITE_P(
    WorkspaceKeyFilter, QtKeyReading,
    ::testing::Values(
        QtKeyCase{"ctrlRight", Qt::Key_Right, Qt::ControlModifier, {}, 0, WorkspaceKeyCode::rightArrow, km::kCommand, ""},
        QtKeyCase{"altP", Qt::Key_P, Qt::AltModifier, "π", 0, WorkspaceKeyCode::other, km::kOption, "p"},
        QtKeyCase{"superIsControl", Qt::Key_Left, Qt::MetaModifier, {}, 0, WorkspaceKeyCode::leftArrow, km::kControl,
                  ""},
        QtKeyCase{"keypadZero", Qt::Key_0, Qt::KeypadModifier, "0", 0, WorkspaceKeyCode::keypadZero, km::kNumericPad,
                  "0"},
        QtKeyCase{"keypadEnter", Qt::Key_Enter, Qt::KeypadModifier, "\r", 0, WorkspaceKeyCode::keypadEnter,
                  km::kNumericPad, ""},
        QtKeyCase{"shiftSpace", Qt::Key_Space, Qt::ShiftModifier, " ", 0, WorkspaceKeyCode::space, km::kShift, " "},
        QtKeyCase{"capsLockLetter", Qt::Key_P, Qt::NoModifier, "P", 0x2, WorkspaceKeyCode::other, km::kCapsLock, "p"},
        QtKeyCase{"backtabIsTab", Qt::Key_Backtab, Qt::ShiftModifier, {}, 0, WorkspaceKeyCode::tab, km::kShift, ""},
        QtKeyCase{"ctrlAIsTheLetter", Qt::Key_A, Qt::ControlModifier, "\x01", 0, WorkspaceKeyCode::other, km::kCommand,
                  "a"}),
    [](const ::testing::TestParamInfo<QtKeyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin::testing
