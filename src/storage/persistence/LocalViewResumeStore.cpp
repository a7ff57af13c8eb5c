#include "storage/persistence/LocalViewResumeStore.h"

#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/recovery/CatalogRecovery.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/persistence/StateMigration.h"
#include "storage/failures/StorageFailure.h"

#include <sys/stat.h>

namespace selvarin {

namespace fs = std::filesystem;
using platform::Json;

namespace {

bool pathExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

std::string LocalViewResumeStore::defaultsKey(const platform::Uuid& projectID) {
    return "Selvarin.localViewResume.v1." + projectID.text();
}

std::string LocalViewResumeStore::encode(const LocalViewResume& resume) {
    return platform::writeJson(resume.toJson(platform::JsonCoding::platformDefault()),
                               platform::JsonWriteOptions::platformDefault());
}

fs::path LocalViewResumeStore::viewFile(const fs::path& data, const platform::Uuid& projectID) {
    return SafeProjectPath::resolve("Views/" + projectID.text() + ".json", data);
}

std::optional<LocalViewResume> LocalViewResumeStore::decodeValidated(const std::string& bytes,
                                                                     const ProjectRecord& project) {
    if (bytes.size() > kMaxBytes) return std::nullopt;
    try {
        const Json json = platform::parseJson(bytes);
        const LocalViewResume decoded =
            LocalViewResume::fromJson(platform::JsonReader(json, platform::JsonCoding::platformDefault()));
        return decoded.validated(project);
    } catch (const std::exception&) {
        // A record that does not decode is no view position.
        return std::nullopt;
    }
}

std::optional<LocalViewResume> LocalViewResumeStore::legacyLoad(const ProjectRecord& project) {
    const auto value = services_.defaults->value(defaultsKey(project.projectID));
    if (!value) return std::nullopt;
    const auto* data = value->ifData();
    if (!data) return std::nullopt;
    return decodeValidated(std::string(data->begin(), data->end()), project);
}

std::optional<LocalViewResume> LocalViewResumeStore::load(const ProjectRecord& project) {
    try {
        if (!services_.locations->externalConfigured()) return legacyLoad(project);
        const fs::path data = SafeProjectPath::resolve("Data", services_.locations->externalRoot(false, 0));
        const fs::path file = viewFile(data, project.projectID);
        std::string bytes;
        try {
            bytes = StateMigration::checkedRead(*services_.files, file);
        } catch (const std::exception&) {
            PersistenceService fallback(services_);
            const auto embedded = fallback.embeddedView(project);
            if (!embedded) return std::nullopt;
            bytes = encode(*embedded);
        }
        return decodeValidated(bytes, project);
    } catch (const std::exception&) {
        // Readers give no result for anything they cannot use.
        return std::nullopt;
    }
}

void LocalViewResumeStore::validateExternal(const ProjectRecord& project) {
    if (!services_.locations->externalConfigured()) return;
    const fs::path data = SafeProjectPath::resolve("Data", services_.locations->externalRoot(false, 0));
    const fs::path file = viewFile(data, project.projectID);
    CatalogRecovery::requireNoPending(project.projectID, data);
    if (pathExists(file)) {
        std::exception_ptr problem;
        try {
            const std::string bytes = StateMigration::checkedRead(*services_.files, file);
            if (!decodeValidated(bytes, project)) problem = std::make_exception_ptr(StorageFailure::conflict());
        } catch (...) {
            problem = std::current_exception();
        }
        if (problem)
            throw CatalogRecovery::damaged(*services_.files, file, project.projectRootPath, project.projectID, problem);
        return;
    }
    const fs::path previous = file.parent_path() / AtomicRecordWriter::previousCopyName(file.filename().string());
    if (pathExists(previous)) throw CatalogRecoveryIssue("表示位置のcurrentがなくpreviousが残っています。", previous);
}

void LocalViewResumeStore::saveChecked(const LocalViewResume& resume, const ProjectRecord& project,
                                       const ProjectPhotoLookup* photos, const std::string* encoded) {
    const auto checked = resume.validated(project, photos);
    if (!checked) throw StorageFailure::identity();
    const std::string bytes = encoded && *checked == resume ? *encoded : encode(*checked);
    if (bytes.size() > kMaxBytes) throw StorageFailure::conflict();
    if (!services_.locations->externalConfigured()) {
        services_.defaults->setValue(defaultsKey(project.projectID),
                                     platform::PreferenceValue(platform::PreferenceValue::Data(bytes.begin(), bytes.end())));
        return;
    }
    writeExternal(bytes, project);
}

void LocalViewResumeStore::writeExternal(const std::string& bytes, const ProjectRecord& project) {
    const fs::path root = services_.locations->externalRoot(true, 3 * static_cast<std::uint64_t>(bytes.size()));
    const fs::path data = SafeProjectPath::resolve("Data", root);
    services_.locations->validateBinding(project, false, false);
    validateExternal(project);
    AtomicRecordWriter::write(*services_.files, bytes, viewFile(data, project.projectID), data, true);
}

}  // namespace selvarin
