// The journal of a portable save, ".selvarin-portable-save.json" in the
// project's records folder: which transaction, for which project and revision,
// how far it got and the SHA-256 of every staged file. A plain value.
#pragma once

#include "model/RawTextEnum.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace selvarin {

struct PortableSaveJournal {
    enum class Phase { staged, installing, projectInstalled, completed };

    std::int64_t schemaVersion = 1;
    platform::Uuid transactionID;
    platform::Uuid projectID;
    std::optional<std::int64_t> expectedRevision;
    std::int64_t targetRevision = 0;
    Phase phase = Phase::staged;
    std::string stagingDirectory;                   // ".selvarin-save-" + transaction ID
    std::map<std::string, std::string> fileSHA256;  // file name → lower-case hex
    platform::Date updatedAt;

    static constexpr const char* kFileName = ".selvarin-portable-save.json";
    static constexpr const char* kStagingPrefix = ".selvarin-save-";

    platform::Json toJson() const;
    // Every key but "expectedRevision" is required; an unknown phase fails.
    // Throws JsonDecodeError.
    static PortableSaveJournal fromJson(const platform::Json& json);

    friend bool operator==(const PortableSaveJournal&, const PortableSaveJournal&) = default;
};

template <>
struct RawTextEnum<PortableSaveJournal::Phase> {
    using Phase = PortableSaveJournal::Phase;
    static constexpr std::array<std::pair<Phase, std::string_view>, 4> cases{{
        {Phase::staged, "staged"},
        {Phase::installing, "installing"},
        {Phase::projectInstalled, "projectInstalled"},
        {Phase::completed, "completed"},
    }};
};

const char* phaseWord(PortableSaveJournal::Phase phase);

}  // namespace selvarin
