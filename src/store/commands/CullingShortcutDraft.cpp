/*
 * Builds a row's text from its keys; no keys give empty text and no unsaved edit.
 */
#include "store/commands/CullingShortcutDraft.h"

#include "model/TextCase.h"

namespace selvarin {

CullingShortcutDraft::CullingShortcutDraft(const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
        if (!text.empty()) text += ", ";
        text += text::uppercased(key);
    }
    baseline = text;
}

}  // namespace selvarin
