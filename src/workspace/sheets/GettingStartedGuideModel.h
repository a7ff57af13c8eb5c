// The getting-started guide sheet: its three sections (first steps, carrying
// records over from an earlier version, the optional links and trouble with
// saving) as items to draw in order, the warning while a choice is not yet
// confirmed, the bottom row of buttons and the enablement of the guided
// actions, all read from what the application answers now. Its one action of
// its own, the saving-and-recovery help button, closes the sheet and opens
// the help centre on the next main-loop turn. No state of its own; main
// thread only.
#pragma once

#include "model/HelpTopic.h"
#include "model/RawTextEnum.h"
#include "platform/MainQueue.h"
#include "workspace/sheets/GettingStartedAction.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

enum class GettingStartedSection { start, transfer, connections };

template <>
struct RawTextEnum<GettingStartedSection> {
    static constexpr std::array<std::pair<GettingStartedSection, std::string_view>, 3> cases{{
        {GettingStartedSection::start, "はじめて使う"},
        {GettingStartedSection::transfer, "前の版から"},
        {GettingStartedSection::connections, "連携・困ったとき"},
    }};
};

// One thing the sheet draws, top to bottom.
struct GettingStartedItem {
    enum class Kind {
        step,          // number in a circle, title and detail
        text,          // caption text, in the text colour
        note,          // caption text, in the secondary text colour
        status,        // `title` then `text` in semibold ("現在：" and the link's state)
        dataLocation,  // the selectable line that says where records are kept
        actionButton,  // begins `action`
        helpButton,    // "保存・復旧の説明を開く"
        groupBox,      // `title` around `children`
        disclosure,    // `title`, collapsed when the sheet opens, around `children`
    };

    Kind kind = Kind::text;
    std::string number;
    std::string title;
    std::string text;
    std::optional<GettingStartedAction> action;
    bool enabled = true;
    int spacing = 0;  // between the children of a box
    std::vector<GettingStartedItem> children;

    friend bool operator==(const GettingStartedItem&, const GettingStartedItem&) = default;
};

// What the sheet reads of the application each time it is drawn.
struct GettingStartedGuideInputs {
    bool projectOpen = false;
    bool hasExplicitDecisions = false;
    bool exposureBeingDragged = false;
    std::array<bool, 4> canBegin{};  // the answer for each guided action, in their order
    bool externalStorageConfigured = false;
    std::string externalStorageDisplayPath;
    std::string lightroomStatusTitle;  // the title of the Lightroom link's assessment

    bool allows(GettingStartedAction action) const { return canBegin[static_cast<std::size_t>(action)]; }
};

// A button of the bottom row.
struct GettingStartedButton {
    std::string title;
    std::optional<GettingStartedAction> action;  // none: the button closes the sheet
    bool enabled = true;
    bool prominent = false;
    std::string identifier;

    friend bool operator==(const GettingStartedButton&, const GettingStartedButton&) = default;
};

// Opens the help centre, as the application's other openers do: nothing
// while it may not open now.
struct GettingStartedHelpOpener {
    std::function<bool()> canOpenHelpCenter;
    std::function<void(HelpTopic)> open;  // sets the help centre's topic, then shows it
};

struct GettingStartedGuideModel {
    static constexpr const char* kTitle = "Selvarinをはじめる";
    static constexpr const char* kSubtitle = "写真を開く → 比べる → 判定を保存。連携は後からでも大丈夫です。";
    static constexpr const char* kPickerTitle = "案内";
    static constexpr const char* kPickerIdentifier = "welcome.section";
    static constexpr const char* kOpenPhotosIdentifier = "welcome.openPhotos";
    static constexpr const char* kWarning =
        "現在の写真に未確定の操作があります。「選別に戻る」で戻り、確定または取消してから別の写真を開いてください。";
    static constexpr const char* kClose = "閉じる";
    static constexpr const char* kBackToCulling = "選別に戻る";
    static constexpr const char* kSavingHelp = "保存・復旧の説明を開く";
    static constexpr const char* kLocalDataLocation = "現在：このコンピュータ内に自動保存。案件側の選別記録も使う標準の保存方法です。";
    static constexpr const char* kExternalDataLocationPrefix = "設定した保存先：";
    static constexpr int kWidth = 620;
    static constexpr int kPadding = 24;
    static constexpr int kSpacing = 16;
    static constexpr int kScrollHeight = 360;

    static constexpr auto kSections = allCases<GettingStartedSection>();

    // The section whose picker title is `title`; none for any other text.
    static std::optional<GettingStartedSection> section(std::string_view title) {
        return fromRawValue<GettingStartedSection>(title);
    }
    // The space between the items of a section.
    static int sectionSpacing(GettingStartedSection section);
    static std::vector<GettingStartedItem> content(GettingStartedSection section, const GettingStartedGuideInputs& inputs);

    // Shown only while a choice waits for Enter or the exposure is being dragged.
    static std::optional<std::string> warning(const GettingStartedGuideInputs& inputs);
    // "閉じる", then "サンプルを試す", then "写真フォルダを開く…" without a
    // project or "選別に戻る" with one.
    static std::vector<GettingStartedButton> bottomRow(const GettingStartedGuideInputs& inputs);
    // Where the records are kept: this computer, or the data folder set up.
    static std::string dataLocationLine(const GettingStartedGuideInputs& inputs);

    // The help button: `close` at once, then on the next main-loop turn the
    // help centre at saving and recovery, if the opener still exists and the
    // help centre may open then; otherwise nothing and no message.
    static void pressSavingHelp(const std::function<void()>& close, platform::MainQueue& mainQueue,
                                std::weak_ptr<const GettingStartedHelpOpener> opener);
};

}  // namespace selvarin
