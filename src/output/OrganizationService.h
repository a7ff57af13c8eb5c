// Folder organisation: every top-level item of the photo folder that holds a
// scanned file moves whole into the all-data folder, one exclusive rename at
// a time, with the moved assets' paths rewritten, every step journalled and
// the latest run logged in "整理履歴.json". Stateless; the moves never replace
// anything.
#pragma once

#include "model/OrganizationPlan.h"
#include "model/ProjectRecord.h"
#include "model/ScanSummary.h"
#include "output/OutputServices.h"
#include "platform/Json.h"

#include <filesystem>
#include <vector>

namespace selvarin {

class OrganizationService {
public:
    static constexpr const char* kLogFile = "整理履歴.json";
    static constexpr const char* kOutsideAllData = "全データ以外への移動を拒否しました";

    explicit OrganizationService(OutputServices services) : services_(std::move(services)) {}

    // The moves of `summary`'s top-level names other than the three project
    // folders, by name. Never fails; the context generation is absent when no
    // open folder covers the root.
    OrganizationPlan makePlan(const ProjectRecord& project, const ScanSummary& summary) const;

    // Performs `plan`, rewriting `project`'s asset paths as moves complete.
    // Moves done before a failure stay done and `project` holds them. Throws
    // the access failures, OLError (staleRevision, unsafe, conflict), the move's,
    // the journal's and the log's errors. Touches the disk.
    void execute(const OrganizationPlan& plan, ProjectRecord& project) const;

    // Replaces the log at `url` with {"schema_version": 1, "operations": rows}.
    void writeLog(const std::vector<platform::Json>& rows, const std::filesystem::path& url) const;

    // The project with the path changes of the completed rows of an
    // organisation journal applied: every asset of a moved top-level item gets
    // its new path. Touches nothing on disk.
    static void applyCompletedMoves(const std::vector<platform::Json>& rows, const std::string& allDataRelativePath,
                                    ProjectRecord& project);

private:
    OutputServices services_;
};

}  // namespace selvarin
