// The pending-recovery journal "RecoveryPending/<project ID>.json" in the data
// folder: the one saved record of record recovery, written before an install
// replaces any record and removed when every target is in place. While it
// exists the project's opens and saves are refused. Plain values.
#pragma once

#include "model/ProjectRecord.h"
#include "model/StorageBinding.h"
#include "model/ExternalCopyJournal.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

// One staged file of a plan; paths are relative to the data folder.
struct CatalogRecoveryEntry {
    std::string target;
    std::string stage;   // "RecoveryStaging/<plan ID>/<target>"
    std::string sha256;  // of the staged content, lower-case hex

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static CatalogRecoveryEntry fromJson(const platform::JsonReader& reader);

    friend bool operator==(const CatalogRecoveryEntry&, const CatalogRecoveryEntry&) = default;
};

struct CatalogRecoveryPlan {
    std::int64_t version = 1;
    platform::Uuid id;
    ProjectRecord project;
    StorageBinding binding;
    std::vector<CatalogRecoveryEntry> entries;  // ascending by target
    std::map<std::string, std::string> prior;   // target → digest before, or "missing"
    std::string backup;                         // "Backups/Recovery-<id>"
    std::optional<ExternalCopyJournal> outputJournal;  // the proposal's journal, if any

    platform::Json toJson() const;
    // Every key but "outputJournal" is required with its type; an
    // "outputJournal" that is present must decode as a journal. The version
    // is not checked here. Throws JsonDecodeError.
    static CatalogRecoveryPlan fromJson(const platform::Json& json);

    friend bool operator==(const CatalogRecoveryPlan&, const CatalogRecoveryPlan&) = default;
};

namespace CatalogRecovery {

// The bytes of a plan or digest list as record recovery writes them: compact,
// keys sorted, slashes escaped, ISO 8601 dates. Throws JsonEncodingError.
std::string encode(const platform::Json& value);

}  // namespace CatalogRecovery
}  // namespace selvarin
