// Keeps a project's undo and redo history small enough that every file that
// holds it stays within the size its readers accept: the histories together
// may take at most half of that size in the companion record's pretty form
// (their largest), leaving the other half to the project record and the rest
// of the record set. The oldest undo steps go first. Remembers the measured
// size of each step by its id, so a step is encoded once. Main thread only,
// like the store that owns it.
#pragma once

#include "model/FastUndoEntry.h"
#include "model/ProjectV12Record.h"
#include "platform/Uuid.h"

#include <cstddef>
#include <unordered_map>

namespace selvarin {

class UndoHistoryBound {
public:
    // The bytes both histories may take together.
    static std::size_t budgetBytes();

    explicit UndoHistoryBound(std::size_t budget = budgetBytes()) : budget_(budget) {}

    // The bytes `entry` takes inside the companion record's file, with its
    // indentation and separator. Encodes the entry the first time its id is seen.
    std::size_t measuredSize(const FastUndoEntry& entry);

    // Drops the oldest undo steps until both histories fit the budget; the
    // newest undo step is always kept. Returns how many were dropped, and
    // forgets the sizes of steps no longer held.
    std::size_t trim(ProjectV12Record& history);

private:
    std::size_t budget_;
    std::unordered_map<platform::Uuid, std::size_t> sizes_;
};

// The status note for `dropped` steps dropped: empty for none, else
// "（古い取り消し履歴" + count + "件を整理しました）".
std::string undoHistoryTrimNote(std::size_t dropped);

}  // namespace selvarin
