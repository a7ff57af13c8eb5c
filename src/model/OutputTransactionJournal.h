// The journal of one keep-copy into the project's kept-output folder: the
// plan's files as steps, how far each got, and the project record as the run
// last knew it. Written by the keep-copy run and its resume, read back by the
// journal discovery and by record recovery. Plain values.
#pragma once

#include "model/ProjectRecord.h"
#include "model/RawTextEnum.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvarin {

// The phase of a step and of the whole journal, in the order a step passes them.
enum class OutputTransactionPhase {
    planned,
    copying,
    copied,
    verified,
    placing,
    placed,
    historyPending,
    historyConfirmed,
    completed,
    needsAttention,
};

template <>
struct RawTextEnum<OutputTransactionPhase> {
    static constexpr std::array<std::pair<OutputTransactionPhase, std::string_view>, 10> cases{{
        {OutputTransactionPhase::planned, "planned"},
        {OutputTransactionPhase::copying, "copying"},
        {OutputTransactionPhase::copied, "copied"},
        {OutputTransactionPhase::verified, "verified"},
        {OutputTransactionPhase::placing, "placing"},
        {OutputTransactionPhase::placed, "placed"},
        {OutputTransactionPhase::historyPending, "historyPending"},
        {OutputTransactionPhase::historyConfirmed, "historyConfirmed"},
        {OutputTransactionPhase::completed, "completed"},
        {OutputTransactionPhase::needsAttention, "needsAttention"},
    }};
};

// One file of the keep-copy.
struct OutputTransactionStep {
    platform::Uuid assetID;
    std::string sourceRelativePath;
    // "<records>/output-staging/<operation>/<name>", relative to the project root.
    std::string stagingRelativePath;
    // "<kept-output>/<name>", relative to the project root.
    std::string destinationRelativePath;
    std::int64_t expectedBytes = 0;
    // Lower-case hex of the source, taken just before copying; none while planned.
    std::optional<std::string> sha256;
    OutputTransactionPhase phase = OutputTransactionPhase::planned;
    platform::Date updatedAt;
    std::optional<std::string> detail;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    // "sha256" and "detail" may be missing; every other key is required.
    static OutputTransactionStep fromJson(const platform::JsonReader& reader);

    friend bool operator==(const OutputTransactionStep&, const OutputTransactionStep&) = default;
};

struct OutputTransactionJournal {
    static constexpr std::int64_t kSchemaVersion = 2;

    std::int64_t schemaVersion = kSchemaVersion;
    platform::Uuid operationID;  // the plan's generation ID; names the file
    platform::Uuid projectID;
    std::string projectRootPath;
    std::int64_t projectRevision = 0;
    std::string mode;
    OutputTransactionPhase phase = OutputTransactionPhase::planned;
    std::vector<OutputTransactionStep> steps;
    ProjectRecord projectSnapshot;
    bool completed = false;
    // The user looked at this unfinished journal and asked not to be told of
    // it again: it stays on disk as it is, but is no longer reported or
    // resumed. "noLongerTracked", written only when set; absent is false.
    bool noLongerTracked = false;
    platform::Date createdAt;
    platform::Date updatedAt;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    // The journal's own fields, with "steps" and "projectSnapshot" present but
    // null: for a writer that renders those two itself (a run saves the journal
    // at every step, and they are most of its text).
    platform::Json headerJson(const platform::JsonCoding& coding) const;
    // Every key but "noLongerTracked" is required; unknown keys are ignored.
    static OutputTransactionJournal fromJson(const platform::JsonReader& reader);

    friend bool operator==(const OutputTransactionJournal&, const OutputTransactionJournal&) = default;
};

// Pretty, sorted keys, slashes as they are, ISO 8601 dates. Throws JsonEncodingError.
std::string encodeOutputTransactionJournal(const OutputTransactionJournal& journal);
// Throws JsonDecodeError. Callers bound the size of `bytes`.
OutputTransactionJournal decodeOutputTransactionJournal(std::string_view bytes);

}  // namespace selvarin
