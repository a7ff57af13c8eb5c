// The background half of opening a project folder: whether the folder already
// has saved records and which copy of them to trust, or whether it must be
// scanned as a new project; the checks that stand before it is handed to the
// store; and, with an external data folder in use, the offer to import records
// of the older local layout. It never touches the store and writes nothing into
// the photo folder (binding the context may update the folder's stored grant,
// and a workflow migration keeps a backup of older history records).
//
// Blocks on the disk and the decoders: never on the main thread. Every
// persistence step uses a fresh PersistenceService over the services given.
#pragma once

#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "model/ScanSummary.h"
#include "project/ProjectScanCancellation.h"
#include "project/ProjectScanner.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/persistence/PersistenceService.h"
#include "store/opening/StorageMigrationOffer.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace selvarin {

struct ProjectOpenRequest {
    std::filesystem::path folder;                            // the photo folder
    std::shared_ptr<ActiveProjectContext> context;           // its access; none: no project ID is known
    std::shared_ptr<const ProjectScanCancellation> cancellation;  // never null
    bool automation = false;                                 // not started by the user
};

// A project ready for the store's finishing step.
struct ProjectOpenResult {
    ProjectRecord project;  // its root path is the opened folder's
    ProjectExtensionRecord extensionRecord;
    ProjectV12Record v12Record;
    std::optional<ScanSummary> summary;               // the folder walk; none when loaded from "project.json"
    std::optional<std::int64_t> portableRevision;     // the revision "project.json" held, when loaded from it
    bool isNewProject = false;                        // a fresh scan started by the user
};

// Exactly one of the four is set.
struct ProjectOpenOutcome {
    std::optional<ProjectOpenResult> opened;
    std::optional<StorageMigrationOffer> migration;
    bool cancelled = false;
    std::exception_ptr error;
    // An external data folder was in use when the failure was caught.
    bool externalWhenFailed = false;
};

namespace ProjectOpenDecision {

inline constexpr const char* kPhaseChecking = "フォルダと既存の選別記録を確認中…";
inline constexpr const char* kPhaseRestoring = "保存済みの判定・Undo履歴を復元中…";
inline constexpr const char* kPhaseScanning = "写真・RAW/JPEG・EXIFを読み取り中…";
inline constexpr const char* kPhasePreparing = "安全なローカル復元と表示準備中…";
inline constexpr const char* kUnknownSchema = "未知の案件schemaです。上書きしません";
inline constexpr const char* kLocalPortableConflict =
    "ローカルと案件側の記録が競合しています。元記録を保持して停止しました";

// Decides the project of `request.folder`. `phase` is called with each phase
// text as the work reaches it (on this thread). Never throws: a failure, a
// cancellation, an offer and a result all come back in the outcome.
ProjectOpenOutcome run(const ProjectOpenRequest& request, const PersistenceService::Services& persistence,
                       const ScanServices& scan, const std::function<void(const char*)>& phase);

// The portable record in `file`, read through its access check and held while
// read; refuses any schema version but 1 with OLError::unsafe. Reads only.
ProjectRecord readPortable(PersistenceService& persistence, const std::filesystem::path& file);

}  // namespace ProjectOpenDecision
}  // namespace selvarin
