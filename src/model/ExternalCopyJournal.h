// The journal of one external keep-copy, "ExternalOutputs/<ID>.json" in the
// external data folder: which files go to which destination folder, how far
// the run got, and the photo-folder binding it was planned against. Record
// recovery reads and reopens these files too. Plain values.
#pragma once

#include "model/OutputPlan.h"
#include "model/RawTextEnum.h"
#include "model/StorageBinding.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

// One file of the copy, in plan order.
struct ExternalCopyStep {
    CopyItem item;
    // Lower-case hex of the source as hashed for this step; none until a run
    // first hashes it.
    std::optional<std::string> sha256;
    bool placed = false;  // verified and standing under `item.destinationName`

    platform::Json toJson(const platform::JsonCoding& coding) const;
    // "item" and "placed" are required; "sha256" missing or null is absent.
    static ExternalCopyStep fromJson(const platform::JsonReader& reader);

    friend bool operator==(const ExternalCopyStep&, const ExternalCopyStep&) = default;
};

enum class ExternalCopyPhase { planned, copying, verified, awaitingRecord, completed, failed, cancelled };

template <>
struct RawTextEnum<ExternalCopyPhase> {
    static constexpr std::array<std::pair<ExternalCopyPhase, std::string_view>, 7> cases{{
        {ExternalCopyPhase::planned, "planned"},
        {ExternalCopyPhase::copying, "copying"},
        {ExternalCopyPhase::verified, "verified"},
        {ExternalCopyPhase::awaitingRecord, "awaiting-record"},
        {ExternalCopyPhase::completed, "completed"},
        {ExternalCopyPhase::failed, "failed"},
        {ExternalCopyPhase::cancelled, "cancelled"},
    }};
};

struct ExternalCopyJournal {
    std::int64_t version = 1;
    platform::Uuid id;  // the plan's generation ID; names the file
    platform::Uuid projectID;
    std::int64_t revision = 0;
    std::string destinationPath;      // absolute path of the destination folder when planned
    std::string destinationIdentity;  // "<volume UUID>:<inode>"
    StorageBinding sourceBinding;
    std::vector<ExternalCopyStep> steps;
    ExternalCopyPhase phase = ExternalCopyPhase::planned;
    std::optional<std::string> detail;  // message of the last failure or cancellation
    platform::Date updatedAt;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    // Every key but "detail" is required with its type, under its camelCase
    // name only; unknown keys are ignored. A phase text that is not one of the
    // seven fails. `version` is not checked: each reader refuses a version
    // other than 1 with its own error. Throws JsonDecodeError.
    static ExternalCopyJournal fromJson(const platform::JsonReader& reader);

    friend bool operator==(const ExternalCopyJournal&, const ExternalCopyJournal&) = default;
};

// The bytes of a journal file: compact, keys sorted, slashes escaped, ISO 8601
// dates in whole seconds, upper-case UUIDs. Throws JsonEncodingError.
std::string encodeExternalCopyJournal(const ExternalCopyJournal& journal);

// Reads a journal file's bytes, with ISO 8601 dates. Callers bound the size
// before reading. Throws JsonDecodeError.
ExternalCopyJournal decodeExternalCopyJournal(std::string_view bytes);

}  // namespace selvarin
