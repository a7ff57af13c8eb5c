// The help centre sheet: its topic list (the status entry, then the ten
// topics), which entry is shown, the content pane it picks (the status
// screen, the release information, the grouping assistance, or a guide, the
// support guide followed by the support contact), the guide's block rows, and
// the moves between entries and along internal links, each loading the guide
// afresh. It changes no photo, decision or record. Main thread only.
#pragma once

#include "help/HelpInlineText.h"
#include "help/HelpLibrary.h"
#include "model/HelpTopic.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

enum class HelpPane { status, release, grouping, guide, guideWithSupportContact };

// The fonts of the block kinds.
enum class HelpFont { title2Bold, title3Bold, headline, body13 };

// One entry of the topic list.
struct HelpListEntry {
    std::optional<HelpTopic> topic;  // none: the status entry
    std::string title;
    std::string symbol;  // the status entry's only
    std::string identifier;
    bool shown = false;
    std::string accessibilityValue;  // "表示中" for the entry shown, else empty

    friend bool operator==(const HelpListEntry&, const HelpListEntry&) = default;
};

// One block of the guide as drawn.
struct HelpBlockRow {
    int id = 0;
    HelpBlock::Kind kind = HelpBlock::Kind::paragraph;
    HelpFont font = HelpFont::body13;
    bool bullet = false;  // a "•" in front, hidden from screen readers
    std::vector<HelpTextRun> runs;

    friend bool operator==(const HelpBlockRow&, const HelpBlockRow&) = default;
};

class HelpCenterModel {
public:
    static constexpr const char* kIdentifier = "selvarin.helpCenter";
    static constexpr const char* kTitle = "使い方・困ったとき";
    static constexpr const char* kSubtitle =
        "写真や選別記録を変えずに読めます。連携の設定は必要になってからで大丈夫です。";
    static constexpr const char* kClose = "閉じる";
    static constexpr const char* kStatusEntry = "保存・連携の状態";
    static constexpr const char* kStatusSymbol = "stethoscope";
    static constexpr const char* kStatusIdentifier = "selvarin.helpDiagnostics.navigation";
    static constexpr const char* kShown = "表示中";
    static constexpr const char* kBullet = "•";
    static constexpr int kWidth = 840;
    static constexpr int kHeight = 610;
    static constexpr int kListWidth = 205;

    // Opens on `initial`, its guide loaded at once.
    HelpCenterModel(HelpLibrary library, HelpTopic initial);

    const std::optional<HelpTopic>& selected() const noexcept { return selected_; }
    const HelpDocument& document() const noexcept { return document_; }
    HelpPane pane() const { return paneFor(selected_); }

    std::vector<HelpListEntry> entries() const;
    // The blocks of the guide shown, in order.
    std::vector<HelpBlockRow> rows() const;

    // Shows `topic` (none: the status screen). A guide coming on screen is
    // loaded; moving from one guide to another loads it and answers true: the
    // pane then scrolls back to its first block. The entry already shown
    // changes nothing.
    bool select(const std::optional<HelpTopic>& topic);

    // A link drawn inside the sheet was followed: an internal link shows its
    // topic as if its entry were pressed (true: handled, and whether to
    // scroll in `scrollsToTop`); anything else opens nothing (false).
    bool followLink(std::string_view url, bool* scrollsToTop = nullptr);

    static HelpPane paneFor(const std::optional<HelpTopic>& topic);
    static HelpFont fontFor(HelpBlock::Kind kind);

private:
    static bool isGuidePane(const std::optional<HelpTopic>& topic);

    HelpLibrary library_;
    std::optional<HelpTopic> selected_;
    HelpDocument document_;
};

}  // namespace selvarin
