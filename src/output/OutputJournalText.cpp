#include "output/OutputJournalText.h"

#include "platform/JsonParts.h"
#include "platform/JsonTree.h"

namespace selvarin {

namespace {

const platform::JsonWriteOptions& options() {
    static const platform::JsonWriteOptions written = platform::JsonWriteOptions::portable();
    return written;
}

}  // namespace

void OutputJournalText::replaceSnapshot(OutputTransactionJournal& journal, const ProjectRecord& project) {
    journal.projectSnapshot = project;
    snapshot_ = platform::writeJsonMember(project.toJson(platform::JsonCoding::iso8601()), options());
}

std::string OutputJournalText::encode(const OutputTransactionJournal& journal, platform::Date updatedAt) {
    const platform::JsonCoding coding = platform::JsonCoding::iso8601();
    if (!snapshot_) snapshot_ = platform::writeJsonMember(journal.projectSnapshot.toJson(coding), options());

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
