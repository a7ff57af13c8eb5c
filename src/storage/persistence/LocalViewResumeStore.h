// Where the per-machine view position of a project is kept and how it is read
// back: in local mode one data value per project in the user preferences, in
// external mode "Views/<ID>.json" in the external data folder with a previous
// copy. At most 16384 bytes of JSON either way. Holds no state of its own; the
// view save runs on the main thread, the checks also from the open's
// background work and from the snapshot writer.
#pragma once

#include "model/LocalViewResume.h"
#include "model/ProjectRecord.h"
#include "platform/PreferenceStore.h"
#include "storage/persistence/PersistenceService.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace selvarin {

class LocalViewResumeStore {
public:
    static constexpr std::size_t kMaxBytes = 16384;

    // `services` are those of the persistence layer (locations, access, preferences).
    explicit LocalViewResumeStore(PersistenceService::Services services) : services_(std::move(services)) {}

    // "Selvarin.localViewResume.v1." + the project ID in upper case.
    static std::string defaultsKey(const platform::Uuid& projectID);

    // The stored view position of the project in validated form; none when it
    // is missing, too large, undecodable or does not fit. Never throws.
    std::optional<LocalViewResume> load(const ProjectRecord& project);
    // The same, always from the user preferences.
    std::optional<LocalViewResume> legacyLoad(const ProjectRecord& project);

    // In external mode, refuses (CatalogRecoveryIssue) a stored view file that
    // cannot be trusted, a lone previous copy and a pending recovery.
    void validateExternal(const ProjectRecord& project);

    // Stores the validated form of `resume`; throws StorageFailure::identity for
    // a record that does not fit, StorageFailure::conflict over 16384 bytes, and
    // the external checks' and the writer's errors, leaving what was stored.
    // `photos`, when given, answers for the project's photos (see LocalViewResume::validated).
    // `encoded`, when given, is encode(resume): it is stored as it is when the
    // validated form is `resume` itself.
    void saveChecked(const LocalViewResume& resume, const ProjectRecord& project,
                     const ProjectPhotoLookup* photos = nullptr, const std::string* encoded = nullptr);

    // External mode: the checks of the external data folder and the atomic
    // replacement of the project's view file with `bytes`, the encoded form of
    // a record already validated for `project` and within the bound. Throws
    // as saveChecked does. Touches the disk; any thread.
    void writeExternal(const std::string& bytes, const ProjectRecord& project);

    // The view position's default JSON form: compact, keys sorted, slashes escaped.
    static std::string encode(const LocalViewResume& resume);

private:
    std::optional<LocalViewResume> decodeValidated(const std::string& bytes, const ProjectRecord& project);
    std::filesystem::path viewFile(const std::filesystem::path& data, const platform::Uuid& projectID);

    PersistenceService::Services services_;
};

}  // namespace selvarin
