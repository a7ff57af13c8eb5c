// The keep-copy into the project's kept-output folder: which files of a
// project a keep-copy copies and under which names (the plan), and the run
// that hashes, stages, verifies and places every copy without overwriting,
// journals every step and keeps the copy history "コピー履歴.json". Stateless:
// one instance may serve any number of calls from any thread. The photos are
// only read.
#pragma once

#include "model/OutputPlan.h"
#include "model/ProjectRecord.h"
#include "model/SettingsEnums.h"
#include "output/OutputResume.h"
#include "output/OutputServices.h"
#include "platform/Json.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace selvarin {

class OutputService {
public:
    using Cancelled = std::function<bool()>;

    static constexpr const char* kHistoryFile = "コピー履歴.json";
    static constexpr const char* kStagingFolder = "output-staging";
    static constexpr const char* kNameFolder = "出力名にフォルダを指定できません";
    static constexpr const char* kNoLongerKept = "採用状態が変わりました。コピー予定を作り直してください";
    static constexpr const char* kDestinationTaken = "出力先に同名ファイルがあります。上書きせず停止: ";
    static constexpr const char* kSourceChanged = "元ファイルがコピー直前に変化しました。出力を保持して停止します";
    static constexpr const char* kHistoryDamaged = "既存のコピー履歴が壊れています。上書きしません";
    static constexpr const char* kNameClash = "出力名が衝突: ";

    explicit OutputService(OutputServices services) : services_(std::move(services)) {}

    // The plan of `project` in `mode`. Throws platform::CancellationError when
    // `cancelled` answers true, the access failure when no open folder covers
    // the root, OLError::conflict from outputName, or the custom rule's errors.
    // Reads sidecar existence and sizes.
    OutputPlan makePlan(const ProjectRecord& project, OutputMode mode, const Cancelled& cancelled) const;

    // The built-in name of `asset` with serial `index`; adds its lower-cased
    // form to `used`. Throws OLError::conflict(kNameClash + name).
    static std::string outputName(const AssetRecord& asset, std::int64_t index, const ProjectRecord& project,
                                  std::unordered_set<std::string>& used);

    // "YYYY-MM-DD_HH-MM-SS" from camera text "YYYY:MM:DD HH:MM:SS…", made safe; none otherwise.
    static std::optional<std::string> wallClockStamp(const std::optional<std::string>& raw);

    // Runs `plan` into the kept-output folder, adding an output record to
    // `project` for every placed file. Files placed stay placed on failure and
    // `project` then holds the records of every file whose history was
    // written. Throws the errors listed in the header comments of its steps.
    // Touches the disk.
    void execute(const OutputPlan& plan, ProjectRecord& project) const;

    // Finishes the unfinished keep-copy `operationID` of `project` from what
    // is on disk: verified staging copies are placed without overwriting,
    // copies that never started are made again while their photo is kept,
    // missing output records are added to `project` (never twice), and the
    // copy history and the journal are rewritten. Steps whose paths or files
    // do not check out are counted and left untouched. `project` holds every
    // record added, also when this throws part-way. Throws OLError::conflict
    // (OutputResume's texts) and the errors of the file and journal work.
    // Touches the disk; defined in OutputResume.cpp.
    OutputRecoveryOutcome recover(const platform::Uuid& operationID, ProjectRecord& project) const;

    // Rewrites the copy history at `url` with `rows` as the generation of
    // `plan`, last. Refuses (OLError::unsafe(kHistoryDamaged)) a history of
    // the wrong shape; the parser's error for one that is not JSON.
    void writeHistory(const std::vector<platform::Json>& rows, const OutputPlan& plan,
                      const std::filesystem::path& url) const;

private:
    OutputServices services_;
};

}  // namespace selvarin
