// The text of one run's keep-copy journal, which the run saves at every step
// of every file. Its two large parts are kept rendered: the project snapshot,
// rendered again only when the run hands over a new one, and each step,
// rendered again only when it differs from the step rendered before. A save
// so costs the step that changed, not the whole project. A new snapshot
// renders again only the photos that differ from the last snapshot's (a run
// adds one output record per file). The text is byte for byte the journal's
// own encoding (pretty, sorted keys, ISO 8601 dates).
// One run's, on that run's thread.
#pragma once

#include "model/OutputTransactionJournal.h"
#include "model/ProjectRecord.h"
#include "platform/Date.h"

#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class OutputJournalText {
public:
    // Makes `project` the journal's snapshot and renders it.
    void replaceSnapshot(OutputTransactionJournal& journal, const ProjectRecord& project);

    // The journal's text with its updatedAt set to `updatedAt`. The snapshot
    // is rendered from the journal the first time unless replaceSnapshot
    // gave it. Throws platform::JsonEncodingError.
    std::string encode(const OutputTransactionJournal& journal, platform::Date updatedAt);

private:
    std::string renderSnapshot(const ProjectRecord& project);

    std::optional<std::string> snapshot_;
    std::vector<AssetRecord> assets_;  // the photos of the last snapshot rendered
    std::vector<std::string> assetTexts_;
    std::vector<OutputTransactionStep> steps_;
    std::vector<std::string> stepTexts_;
};

}  // namespace selvarin
