// The session's records, their JSON forms, its beginning and its file.
#include "agent/visual/VisualCullSession.h"

#include "faces/FaceReviewDigest.h"
#include "model/ProjectRecord.h"
#include "model/RecordCoding.h"
#include "model/RecordJson.h"
#include "platform/PosixError.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/SelvarinAgentFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace selvarin {

using platform::Json;

Json VisualCullChoice::toJson(const platform::JsonCoding& coding) const {
    Json out = Json::object();
    json::put(out, "shotID", shotID, coding);
    json::put(out, "verdict", verdict, coding);
    json::put(out, "rank", rank, coding);
    json::put(out, "reason", reason, coding);
    json::put(out, "duplicateOf", duplicateOf, coding);
    json::put(out, "evidenceIDs", evidenceIDs, coding);
    return out;
}

VisualCullChoice VisualCullChoice::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    VisualCullChoice choice;
    json::read(reader, "shotID", choice.shotID);
    json::read(reader, "verdict", choice.verdict);
    json::read(reader, "rank", choice.rank);
    json::read(reader, "reason", choice.reason);
    json::read(reader, "duplicateOf", choice.duplicateOf);
    json::read(reader, "evidenceIDs", choice.evidenceIDs);
    return choice;
}

Json VisualCullGroup::toJson(const platform::JsonCoding& coding) const {
    Json out = Json::object();
    json::put(out, "groupID", groupID, coding);
    json::put(out, "choices", choices, coding);
    return out;
}

VisualCullGroup VisualCullGroup::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    VisualCullGroup group;
    json::read(reader, "groupID", group.groupID);
    json::read(reader, "choices", group.choices);
    return group;
}

Json VisualCullSession::toJson(const platform::JsonCoding& coding) const {
    Json out = Json::object();
    json::put(out, "schemaVersion", schemaVersion, coding);
    json::put(out, "inspectionMode", inspectionMode, coding);
    json::put(out, "id", id, coding);
    json::put(out, "projectID", projectID, coding);
    json::put(out, "rootKey", rootKey, coding);
    json::put(out, "revision", revision, coding);
    json::put(out, "picksPerGroup", picksPerGroup, coding);
    json::put(out, "allowRejects", allowRejects, coding);
    json::put(out, "shots", shots, coding);
    json::put(out, "sources", sources, coding);
    json::put(out, "groups", groups, coding);
    json::put(out, "failures", failures, coding);
    json::put(out, "pendingOperationID", pendingOperationID, coding);
    json::put(out, "savedOperationID", savedOperationID, coding);
    json::put(out, "savedRevision", savedRevision, coding);
    return out;
}

VisualCullSession VisualCullSession::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    VisualCullSession session;
    json::read(reader, "schemaVersion", session.schemaVersion);
    json::read(reader, "inspectionMode", session.inspectionMode);
    json::read(reader, "id", session.id);
    json::read(reader, "projectID", session.projectID);
    json::read(reader, "rootKey", session.rootKey);
    json::read(reader, "revision", session.revision);
    json::read(reader, "picksPerGroup", session.picksPerGroup);
    json::read(reader, "allowRejects", session.allowRejects);
    json::read(reader, "shots", session.shots);
    json::read(reader, "sources", session.sources);
    json::read(reader, "groups", session.groups);
    json::read(reader, "failures", session.failures);
    json::read(reader, "pendingOperationID", session.pendingOperationID);
    json::read(reader, "savedOperationID", session.savedOperationID);
    json::read(reader, "savedRevision", session.savedRevision);
    return session;
}

SelvarinAgentFailure VisualCullSession::tooLarge() {
    return SelvarinAgentFailure::analysisIncomplete(
        "この案件は視覚選別セッションの上限（20,000ショット）を超えています。フォルダを分けた案件で開始してください");
}

VisualCullSession VisualCullSession::begin(const ProjectRecord& project, const std::filesystem::path& root,
                                           const platform::Uuid& id, std::int64_t picks, bool allowRejects,
                                           VisualCullInspectionMode inspectionMode) {
    if (picks < 1 || picks > kMaximumPicks || project.assets.empty()) throw SelvarinAgentFailure::invalid();
    std::vector<VisualSelection::Shot> shots = VisualSelection::shots(project);
    if (shots.size() > kMaximumShots) throw tooLarge();
    VisualCullSession session;
    for (const AssetRecord& asset : project.assets) {
        session.sources.insert_or_assign(asset.id, FaceSourceStamp::read(asset, root));
    }
    session.inspectionMode = inspectionMode;
    session.id = id;
    session.projectID = project.projectID;
    session.rootKey = digest(project.projectRootPath);
    session.revision = project.revision;
    session.picksPerGroup = picks;
    session.allowRejects = allowRejects;
    session.shots = std::move(shots);
    return session;
}

SelvarinAgentFailure VisualCullSessionStorage::full() {
    return SelvarinAgentFailure::analysisIncomplete(
        "視覚選別セッションの記録が保存できる上限（32 MiB）に達しました。理由を短くし、根拠の数を絞って送り直してください");
}

std::filesystem::path VisualCullSessionStorage::path(const platform::Uuid& projectID) const {
    return reports_.directory() / ("session-" + projectID.text() + ".json");
}

std::optional<VisualCullSession> VisualCullSessionStorage::load(const platform::Uuid& projectID) const {
    const std::filesystem::path file = path(projectID);
    platform::FileSystem& files = *reports_.services().files;
    struct stat status {};
    if (files.fstatat(AT_FDCWD, file.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw platform::PosixError::fromErrno("fstatat " + file.filename().string());
    }
    const std::string bytes = SelvarinAgentFiles::read(files, file, kMaximumBytes, true);
    return decodeRecord<VisualCullSession>(bytes);
}

void VisualCullSessionStorage::save(const VisualCullSession& session, const AtomicRecordCheckpointHook& checkpoint) const {
    const std::string bytes = encodeRecord(session, platform::JsonWriteOptions::platformDefault());
    if (static_cast<std::int64_t>(bytes.size()) > kMaximumBytes) throw full();
    const std::filesystem::path file = path(session.projectID);
    platform::FileSystem& files = *reports_.services().files;
    AtomicRecordWriter::write(files, bytes, file, reports_.services().support, true, checkpoint);
    if (SelvarinAgentFiles::read(files, file, kMaximumBytes, true) != bytes) throw SelvarinAgentFailure::save();
}

}  // namespace selvarin
