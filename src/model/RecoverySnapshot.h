// The content of a project's recovery snapshot file: the project record, its
// two companion records and, with an external data folder, the storage
// binding and the view position. Each record keeps its own JSON form inside.
// A plain value.
#pragma once

#include "model/LocalViewResume.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "model/StorageBinding.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"

#include <optional>

namespace selvarin {

struct RecoverySnapshot {
    ProjectRecord project;
    ProjectExtensionRecord extensionRecord;
    ProjectV12Record v12;
    std::optional<StorageBinding> storageBinding;
    std::optional<LocalViewResume> localViewResume;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    // The three records are required; a missing or null optional is absent.
    static RecoverySnapshot fromJson(const platform::JsonReader& reader);

    friend bool operator==(const RecoverySnapshot&, const RecoverySnapshot&) = default;
};

}  // namespace selvarin
