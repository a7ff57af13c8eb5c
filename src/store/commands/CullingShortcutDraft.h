// The state of one row of the culling shortcut editor: the text the user
// edits, the text last loaded from the store, and the message of a refused
// commit. Plain value; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace selvarin {

struct CullingShortcutDraft {
    std::string text;
    std::string baseline;  // no unsaved edit while `text` equals it
    std::optional<std::string> error;

    CullingShortcutDraft() = default;
    // The keys upper-cased and joined with ", " ("P, Z"), as text and baseline.
    explicit CullingShortcutDraft(const std::vector<std::string>& keys);

    bool hasUnsavedEdit() const { return text != baseline; }

    friend bool operator==(const CullingShortcutDraft&, const CullingShortcutDraft&) = default;
};

}  // namespace selvarin
