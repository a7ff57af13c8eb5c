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

namespace {

// Lists the JSON keys of the session's records, begins a session from a project, and moves it to
// and from disk. Beginning works in memory only; nothing is stored until save encodes the session
// and writes it, and load later decodes the same file. Both find that file through the project's
// id alone, so saving a new session replaces the project's earlier one.
constexpr auto choiceFields = [](auto&& visit, auto&... records) {
    visit("shotID", records.shotID...);
    visit("verdict", records.verdict...);
    visit("rank", records.rank...);
    visit("reason", records.reason...);
    visit("duplicateOf", records.duplicateOf...);
    visit("evidenceIDs", records.evidenceIDs...);
};

// The pack lets one list serve differing numbers of records: with one, visit gets the key and its
// field; with two, the key and the matching field of both.
constexpr auto groupFields = [](auto&& visit, auto&... records) {
    visit("groupID", records.groupID...);
    visit("choices", records.choices...);
};

// These keys are the stored format, so renaming one changes what is looked for in session files
// already on disk.
constexpr auto sessionFields = [](auto&& visit, auto&... records) {
    visit("schemaVersion", records.schemaVersion...);
    visit("inspectionMode", records.inspectionMode...);
    visit("id", records.id...);
    visit("projectID", records.projectID...);
    visit("rootKey", records.rootKey...);
    visit("revision", records.revision...);
    visit("picksPerGroup", records.picksPerGroup...);
    visit("allowRejects", records.allowRejects...);
    visit("shots", records.shots...);
    visit("sources", records.sources...);
    visit("groups", records.groups...);
    visit("failures", records.failures...);
    visit("pendingOperationID", records.pendingOperationID...);
    visit("savedOperationID", records.savedOperationID...);
    visit("savedRevision", records.savedRevision...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(VisualCullChoice, choiceFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(VisualCullGroup, groupFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(VisualCullSession, sessionFields)

SelvarinAgentFailure VisualCullSession::tooLarge() {
    // The limit is written out in the text, so it must be changed together with kMaximumShots.
    return SelvarinAgentFailure::analysisIncomplete(
        "この案件は視覚選別セッションの上限（20,000ショット）を超えています。フォルダを分けた案件で開始してください");
}

VisualCullSession VisualCullSession::begin(const ProjectRecord& project, const std::filesystem::path& root,
                                           const platform::Uuid& id, std::int64_t picks, bool allowRejects,
                                           VisualCullInspectionMode inspectionMode) {
    if (picks < 1 || picks > kMaximumPicks || project.assets.empty()) throw SelvarinAgentFailure::invalid();
    std::vector<VisualSelection::Shot> shots = VisualSelection::shots(project);
    // Tested before the stamp loop, so an oversized project costs no stamp reads. Exactly 20,000
    // shots pass; 20,001 do not.
    if (shots.size() > kMaximumShots) throw tooLarge();
    VisualCullSession session;
    // Stamps every asset, not just the photo that represents each shot. A failed read abandons the
    // half-built session.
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
    // The 32 MiB in the text must stay in step with kMaximumBytes.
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
    // Looks at the entry itself without following a link, so a dangling link does not pass for a
    // missing session.
    if (files.fstatat(AT_FDCWD, file.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only a missing file means no session. Other errors are thrown, or an unreachable session
        // would look like none at all.
        if (errno == ENOENT) return std::nullopt;
        throw platform::PosixError::fromErrno("fstatat " + file.filename().string());
    }
    const std::string bytes = SelvarinAgentFiles::read(files, file, kMaximumBytes, true);
    return decodeRecord<VisualCullSession>(bytes);
}

void VisualCullSessionStorage::save(const VisualCullSession& session, const AtomicRecordCheckpointHook& checkpoint) const {
    // Encoded once: the same bytes are measured, written and compared with what is read back.
    const std::string bytes = encodeRecord(session, platform::JsonWriteOptions::platformDefault());
    if (static_cast<std::int64_t>(bytes.size()) > kMaximumBytes) throw full();
    const std::filesystem::path file = path(session.projectID);
    platform::FileSystem& files = *reports_.services().files;
    AtomicRecordWriter::write(files, bytes, file, reports_.services().support, true, checkpoint);
    // This runs after the write has returned, so on a failure here the caller must not assume that
    // the earlier session is still in place.
    if (SelvarinAgentFiles::read(files, file, kMaximumBytes, true) != bytes) throw SelvarinAgentFailure::save();
}

}  // namespace selvarin
