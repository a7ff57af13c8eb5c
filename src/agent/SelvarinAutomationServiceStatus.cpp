// The status snapshot the agent reads as "state.json".
#include "agent/SelvarinAutomationService.h"

#include "model/FastUndoEntry.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "model/RawTextEnum.h"
#include "platform/JsonTree.h"
#include "storage/access/ActiveProjectContext.h"

#include <unistd.h>

#include <array>
#include <charconv>

namespace selvarin {
namespace {

using platform::Json;

constexpr std::int64_t kUnknownBuild = 73;
constexpr const char* kLimitation = "目元は試験的推定。未検出の人物は未知。実Lightroomの接続完了とは別。";
// How many of the agent's latest changes the snapshot names.
constexpr std::size_t kRecentChanges = 5;
// The folder name a camera card's photos often stand in; the project is then named by the folder above.
constexpr const char* kStillImagesFolder = "静止画";

// A whole base-10 integer with an optional sign, else 73.
std::int64_t buildNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) return kUnknownBuild;
    std::string_view digits(*text);
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '-') return kUnknownBuild;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return kUnknownBuild;
    return value;
}

Json reviewCounts(const ProjectRecord& project) {
    std::array<std::int64_t, 4> counts{};
    for (const AssetRecord& asset : project.assets) ++counts[static_cast<std::size_t>(asset.review)];
    Json out = Json::object();
    for (const auto& [state, word] : RawTextEnum<ReviewState>::cases) {
        const std::int64_t count = counts[static_cast<std::size_t>(state)];
        if (count > 0) out[std::string(word)] = count;
    }
    return out;
}

std::string projectName(const ProjectRecord& project, const ActiveProjectContext* context) {
    if (context != nullptr) {
        const std::filesystem::path root = context->root();
        if (root.filename() == kStillImagesFolder) return root.parent_path().filename().string();
    }
    return project.originalProjectName;
}

Json lightroomObject(const AgentLightroomState& state) {
    Json out{{"status", state.title},
             {"detail", state.detail},
             {"confirmed", state.confirmation.has_value()},
             {"interactionOnly", state.onlyWhileInteracting},
             {"interactionAllowed", !state.holdReason.has_value()},
             {"pending", state.interactionPending},
             {"holdReason", state.holdReason.value_or(std::string())},
             {"enabled", state.enabled},
             {"mode", state.mode},
             {"preserveExisting", state.preserveExisting},
             {"explicitRequestActive", state.explicitRequestActive}};
    if (const auto& confirmation = state.confirmation) {
        out["projectID"] = confirmation->projectID.text();
        out["revision"] = confirmation->revision;
        out["catalog"] = confirmation->catalog;
        out["checkedAt"] = confirmation->checkedAt.secondsSince1970();
        out["counts"] = Json{{"registered", confirmation->applied}, {"keep", confirmation->keep},
                             {"reject", confirmation->reject},        {"unreviewed", confirmation->unreviewed},
                             {"hold", confirmation->hold},            {"preserved", confirmation->preserved}};
    }
    if (state.lastVerifiedRevision) out["lastVerifiedRevision"] = *state.lastVerifiedRevision;
    return out;
}

Json reviewInputObject(const AgentReviewInput& input, const AgentWorkState& work, bool openingProject) {
    return Json{{"attachedSheet", input.attachedSheet},
                {"chooseThenEnter", input.chooseThenEnter},
                {"controlsAvailable", !input.modalWindow && !input.attachedSheet && input.workspaceKeyboardAvailable},
                {"fileOperation", work.fileOperationRunning},
                {"lastKeyboardOutcome", input.lastKeyboardOutcome},
                {"modalWindow", input.modalWindow},
                {"openingProject", openingProject},
                {"pendingKeeps", input.pendingKeeps},
                {"pendingRejects", input.pendingRejects}};
}

// The agent's latest changes of the project, newest first: each undo step an
// operation of the agent committed, with its undo token (the operation id),
// its label, the photos it changed, when it was made and whether "undo"
// takes it back now (only the newest step of all).
Json recentChanges(const ProjectV12Record& histories) {
    Json out = Json::array();
    const std::vector<FastUndoEntry>& steps = histories.undoHistory;
    for (auto step = steps.rbegin(); step != steps.rend() && out.size() < kRecentChanges; ++step) {
        const std::optional<platform::Uuid> operation = step->agentOperation();
        if (!operation) continue;
        const std::string suffix = FastUndoEntry::agentLabelSuffix(*operation);
        out.push_back(Json{{"undoToken", operation->text()},
                           {"label", step->label.substr(0, step->label.size() - suffix.size())},
                           {"changedAssets", step->after.size()},
                           {"createdAt", step->createdAt.secondsSince1970()},
                           {"undoable", step == steps.rbegin()}});
    }
    return out;
}

Json inspectionObject(const AgentInspectionState& inspection) {
    return Json{{"active", true},
                {"guidance", inspection.guidance},
                {"holds", inspection.held},
                {"nextAction", inspection.nextAction},
                {"originalsPending", inspection.originalsPending},
                {"pendingRejectsOnEnter", inspection.pendingRejectsOnEnter},
                {"rejectUnreviewedOnEnter", inspection.rejectUnreviewedOnEnter},
                {"undecided", inspection.undecided}};
}

}  // namespace

std::vector<std::string> SelvarinAutomationService::capabilities() const {
    const AgentMethodFamilies& families = services_.methods;
    std::vector<std::string> out;
    if (followsCurrentProject_ && families.control) out.insert(out.end(), {"projects", "open", "control_job"});
    if (families.appearance) out.emplace_back("appearance");
    if (families.lightroomSync) out.emplace_back("lightroom_sync");
    if (families.visual) out.insert(out.end(), {"visual_comparison", "visual_detail", "visual_observations"});
    if (families.visualSessions) out.emplace_back("visual_sessions");
    if (families.grouping) out.insert(out.end(), {"grouping_repair", "grouping_overview"});
    return out;
}

Json SelvarinAutomationService::statusSnapshot() const {
    const auto store = store_.lock();
    const ProjectRecord* project = store ? store->project() : nullptr;

    bool ready = true;
    try {
        readyStore(nullptr);
    } catch (const std::exception&) {
        // Not ready: the snapshot says so and the reason is not part of it.
        ready = false;
    }

    const Json metrics{{"polls", transportMetrics_.polls},
                               {"cacheHits", transportMetrics_.cacheHits},
                               {"fullScans", transportMetrics_.fullScans},
                               {"entriesListed", transportMetrics_.entriesListed}};
    Json out{{"appBundlePath", services_.application.bundlePath},
             {"backgroundResponseActivity", activity_->holdsToken()},
             {"build", buildNumber(services_.application.bundleVersion)},
             {"capabilities", capabilities()},
             {"controlProjectID", session_.text()},
             {"enabled", !stopped_},
             {"limitation", kLimitation},
             {"pinnedProjectID", pinnedProjectID().text()},
             {"processID", static_cast<std::int64_t>(::getpid())},
             {"ready", ready},
             {"session", session_.text()},
             {"transportDiagnostics", metrics},
             {"updatedAt", nowSince1970()},
             {"version", 1},
             {"welcomeSeen", services_.preferences->boolValue("Selvarin.welcomeSeen.v2").value_or(false)}};
    if (activeID_) out["activeOperationID"] = activeID_->text();

    if (!store) {
        out["analysisProgress"] = 0;
        out["analysisStatus"] = "未解析";
        out["appearanceActive"] = false;
        out["appearanceMode"] = "unknown";
        out["busy"] = activeID_.has_value();
        out["controlReady"] = followsCurrentProject_ && services_.methods.control != nullptr;
        out["dockIconStyle"] = "pending";
        out["lightroomStatus"] = "不明";
        out["saveResultUnconfirmed"] = false;
        out["startupRestoreMessage"] = "";
        out["startupRestorePhase"] = "idle";
        out["startupRestoredProjectID"] = "";
        out["status"] = "待機中";
        return out;
    }

    const AgentStatusInputs inputs = store->statusInputs();
    const AgentWorkState work = store->workState();
    const bool opening = store->isOpeningProject();
    const bool restorePending = store->startupRestorePending();
    out["analysisProgress"] = inputs.faceReviewProgress;
    out["analysisStatus"] = inputs.faceReviewStatus;
    out["appearanceActive"] = inputs.appearanceActive;
    out["appearanceMode"] = inputs.appearanceMode;
    out["busy"] = activeID_.has_value() || work.faceReviewBusy || restorePending || work.explicitDecisionsStaged ||
                  work.fileOperationRunning || opening || work.outputPreparationRunning || work.outputPlanShown;
    out["controlReady"] = followsCurrentProject_ && services_.methods.control != nullptr && !restorePending;
    out["dockIconStyle"] = inputs.dockIconStyle.value_or("pending");
    out["lightroom"] = lightroomObject(inputs.lightroom);
    out["lightroomStatus"] = inputs.lightroomAutoStatus;
    out["reviewInput"] = reviewInputObject(inputs.reviewInput, work, opening);
    out["saveResultUnconfirmed"] = inputs.hasUnconfirmedSave;
    out["startupRestoreMessage"] = inputs.startupRestoreMessage;
    out["startupRestorePhase"] = std::string(rawValue(inputs.startupRestorePhase));
    out["startupRestoredProjectID"] =
        inputs.startupRestoredProjectID ? inputs.startupRestoredProjectID->text() : std::string();
    out["status"] = store->agentStatus();
    if (work.singletonReview) out["inspection"] = inspectionObject(inputs.inspection);

    if (project == nullptr) return out;
    const auto context = store->activeContext();
    out["assetCount"] = project->assets.size();
    out["projectFolder"] = project->projectRootPath;
    out["projectID"] = project->projectID.text();
    out["projectName"] = projectName(*project, context.get());
    out["reviews"] = reviewCounts(*project);
    out["revision"] = project->revision;
    if (const ProjectV12Record* histories = store->v12Record()) out["recentChanges"] = recentChanges(*histories);
    if (const auto& session = inputs.visualCullSession) {
        if (session->projectID == project->projectID &&
            session->savedRevision.value_or(session->revision) == project->revision) {
            try {
                out["visualCullSession"] = platform::parseJson(session->summary);
            } catch (const platform::JsonDecodeError&) {
                // A summary that is not JSON is left out: the snapshot itself never fails.
            }
        }
    }
    return out;
}

}  // namespace selvarin
