#include "output/OutputJournalText.h"

#include "model/RecordJson.h"
#include "platform/JsonParts.h"
#include "platform/JsonTree.h"

#include <string_view>

namespace selvarin {

namespace {

const platform::JsonWriteOptions& options() {
    static const platform::JsonWriteOptions written = platform::JsonWriteOptions::portable();
    return written;
}

// The snapshot is a member of the journal (depth 1); its lists are members of
// the snapshot (depth 2), their elements one level further down.
constexpr int kSnapshotListDepth = 2;

// Puts `list` in place of the empty array of the snapshot member `key` in
// `frame`, the snapshot's text with every list empty. The member stands on a
// line of its own at its depth's indentation, which no text inside a string
// can spell (a string holds no raw line break).
void splice(std::string& frame, std::string_view key, const std::string& list) {
    std::string marker(1, '\n');
    marker.append(static_cast<std::size_t>(kSnapshotListDepth) * 2, ' ');
    marker += '"';
    marker.append(key);
    marker += "\" : []";
    const auto at = frame.find(marker);
    if (at == std::string::npos) throw platform::JsonEncodingError("journal snapshot: no list " + std::string(key));
    frame.replace(at + marker.size() - 2, 2, list);
}

}  // namespace

std::string OutputJournalText::renderSnapshot(const ProjectRecord& project) {
    const platform::JsonCoding coding = platform::JsonCoding::iso8601();
    if (assets_.size() != project.assets.size()) {
        assets_.clear();
        assetTexts_.clear();
    }
    for (std::size_t index = 0; index < project.assets.size(); ++index) {
        const AssetRecord& asset = project.assets[index];
        if (index < assets_.size()) {
            if (assets_[index] == asset) continue;
            assets_[index] = asset;
            assetTexts_[index] = platform::writeJsonNested(asset.toJson(coding), kSnapshotListDepth + 1, options());
        } else {
            assets_.push_back(asset);
            assetTexts_.push_back(platform::writeJsonNested(asset.toJson(coding), kSnapshotListDepth + 1, options()));
        }
    }
    std::string text = platform::writeJsonMember(project.toJsonFrame(coding), options());
    splice(text, "assets", platform::writeJsonArrayNested(assetTexts_, kSnapshotListDepth, options()));
    splice(text, "groups", platform::writeJsonNested(json::encode(project.groups, coding), kSnapshotListDepth, options()));
    return text;
}

void OutputJournalText::replaceSnapshot(OutputTransactionJournal& journal, const ProjectRecord& project) {
    journal.projectSnapshot = project;
    snapshot_ = renderSnapshot(project);
}

std::string OutputJournalText::encode(const OutputTransactionJournal& journal, platform::Date updatedAt) {
    const platform::JsonCoding coding = platform::JsonCoding::iso8601();
    if (!snapshot_) snapshot_ = renderSnapshot(journal.projectSnapshot);

    if (steps_.size() != journal.steps.size()) {
        steps_.clear();
        stepTexts_.clear();
        steps_.reserve(journal.steps.size());
        stepTexts_.reserve(journal.steps.size());
        for (const auto& step : journal.steps) {
            steps_.push_back(step);
            stepTexts_.push_back(platform::writeJsonMemberElement(step.toJson(coding), options()));
        }
    } else {
        for (std::size_t index = 0; index < steps_.size(); ++index) {
            if (steps_[index] == journal.steps[index]) continue;
            steps_[index] = journal.steps[index];
            stepTexts_[index] = platform::writeJsonMemberElement(steps_[index].toJson(coding), options());
        }
    }

    platform::Json header = journal.headerJson(coding);
    header["updatedAt"] = platform::encodeDate(updatedAt, coding);
    const std::string steps = platform::writeJsonMemberArray(stepTexts_, options());
    platform::JsonMemberTexts members;
    members.emplace("steps", steps);
    members.emplace("projectSnapshot", *snapshot_);
    return platform::writeJsonWithMembers(header, options(), members);
}

}  // namespace selvarin
