/*
 * Keeps the selected help entry and the guide document in step. paneFor maps the selection to a
 * pane, and isGuidePane builds on it to tell select when a guide is involved. Links go through
 * select too, so they change the state just as a pressed entry does. The list and the block rows
 * are built from that state at each call.
 */
#include "help/HelpCenterModel.h"

#include "help/HelpTopics.h"

#include <utility>

namespace selvarin {

// document_ loads through the member because the parameter has already been moved from, so
// library_ must stay declared before document_.
HelpCenterModel::HelpCenterModel(HelpLibrary library, HelpTopic initial)
    : library_(std::move(library)), selected_(initial), document_(library_.load(initial)) {}

HelpPane HelpCenterModel::paneFor(const std::optional<HelpTopic>& topic) {
    if (!topic) return HelpPane::status;
    switch (*topic) {
        case HelpTopic::release: return HelpPane::release;
        case HelpTopic::grouping: return HelpPane::grouping;
        case HelpTopic::support: return HelpPane::guideWithSupportContact;
        default: return HelpPane::guide;
    }
}

bool HelpCenterModel::isGuidePane(const std::optional<HelpTopic>& topic) {
    const HelpPane pane = paneFor(topic);
    return pane == HelpPane::guide || pane == HelpPane::guideWithSupportContact;
}

HelpFont HelpCenterModel::fontFor(HelpBlock::Kind kind) {
    switch (kind) {
        case HelpBlock::Kind::title: return HelpFont::title2Bold;
        case HelpBlock::Kind::heading: return HelpFont::title3Bold;
        case HelpBlock::Kind::subheading: return HelpFont::headline;
        case HelpBlock::Kind::paragraph:
        case HelpBlock::Kind::bullet: return HelpFont::body13;
    }
    return HelpFont::body13;
}

std::vector<HelpListEntry> HelpCenterModel::entries() const {
    std::vector<HelpListEntry> out;
    const auto entry = [&](std::optional<HelpTopic> topic, std::string title, std::string symbol, std::string identifier) {
        // With nothing selected, none equals none, so the status entry is the one marked.
        const bool shown = topic == selected_;
        out.push_back({topic, std::move(title), std::move(symbol), std::move(identifier), shown, shown ? kShown : ""});
    };
    entry(std::nullopt, kStatusEntry, kStatusSymbol, kStatusIdentifier);
    for (const HelpTopic topic : kHelpTopics) entry(topic, std::string(helpTopicTitle(topic)), "", "");
    return out;
}

std::vector<HelpBlockRow> HelpCenterModel::rows() const {
    std::vector<HelpBlockRow> out;
    out.reserve(document_.blocks.size());
    for (const HelpBlock& block : document_.blocks) {
        out.push_back({block.id, block.kind, fontFor(block.kind), block.kind == HelpBlock::Kind::bullet,
                       HelpInlineText::blockRuns(block.text)});
    }
    return out;
}

bool HelpCenterModel::select(const std::optional<HelpTopic>& topic) {
    if (topic == selected_) return false;
    const bool guideWasShown = isGuidePane(selected_);
    selected_ = topic;
    // Leaving a guide replaces the document whatever comes next: the status screen gets the start
    // guide loaded behind it. The answer is true only when another guide follows.
    if (guideWasShown) {
        document_ = library_.load(topic.value_or(HelpTopic::start));
        return isGuidePane(topic);
    }
    // None maps to the status pane, so topic holds a value whenever it is dereferenced here.
    if (isGuidePane(topic)) document_ = library_.load(*topic);
    return false;
}

bool HelpCenterModel::followLink(std::string_view url, bool* scrollsToTop) {
    const std::optional<HelpTopic> topic = HelpLibrary::topicFor(url);
    if (!topic) return false;
    const bool scroll = select(*topic);
    // Written only for a handled link; after false the caller's variable keeps its old value.
    if (scrollsToTop != nullptr) *scrollsToTop = scroll;
    return true;
}

}  // namespace selvarin
