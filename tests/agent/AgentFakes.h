// Fakes of what the agent link works with: the application (what the store's
// agent slice will provide), its face analysis, a method family that records
// what reaches it, and a transport queue stepped by hand. Inline, for the
// tests and the benchmarks alike. Main thread only, but the stepped queue's
// jobs run on threads of their own.
#pragma once

#include "agent/AgentApplication.h"
#include "agent/AgentMethodFamilies.h"
#include "agent/AgentTransportQueue.h"
#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/SelvarinAgentRequest.h"
#include "agent/visual/VisualCullSession.h"
#include "agent/visual/VisualInspectionReport.h"
#include "faces/FaceCullProposal.h"
#include "faces/FaceReviewFailure.h"
#include "model/FastUndoEntry.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "platform/JsonTree.h"
#include "storage/access/ActiveProjectContext.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace selvarin::testing {

// Runs nothing until the test says so; each job runs on a thread of its own
// and is waited for, so it is off the main thread as in the application.
// drain() runs everything queued, as the real queue finishes its work.
class SteppedTransportQueue final : public AgentTransportQueue {
public:
    void async(platform::Work work) override {
        const std::lock_guard lock(mutex_);
        queued_.push_back(std::move(work));
    }
    void drain() override { runAll(); }

    // Runs the next job to its end; false when none waits.
    bool runNext() {
        platform::Work work;
        {
            const std::lock_guard lock(mutex_);
            if (queued_.empty()) return false;
            work = std::move(queued_.front());
            queued_.pop_front();
        }
        std::thread worker(work);
        worker.join();
        return true;
    }
    // Runs jobs until none waits (including jobs the jobs queue).
    std::size_t runAll() {
        std::size_t ran = 0;
        while (runNext()) ++ran;
        return ran;
    }
    std::size_t pending() const {
        const std::lock_guard lock(mutex_);
        return queued_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<platform::Work> queued_;
};

// An analysis the fake application holds.
class FakeFaceReport final : public AgentFaceReport {
public:
    std::size_t assetCount() const override { return assets_.size(); }
    void validateSources(const ProjectRecord&, const ActiveProjectContext&) const override {
        if (sourcesChanged) throw std::runtime_error(kSourceChanged);
    }
    std::string reportKey() const override { return key; }
    platform::Json assets(std::size_t offset, std::size_t count) const override {
        platform::Json out = platform::Json::array();
        for (std::size_t i = offset; i < assets_.size() && i - offset < count; ++i) {
            out.push_back(platform::parseJson(assets_[i]));
        }
        return out;
    }
    platform::Json policy() const override { return platform::Json{{"minimumEyeScore", 0.5}}; }

    std::vector<std::string> assets_;  // the JSON text of each analysis
    std::string key = std::string(64, 'a');
    bool sourcesChanged = false;
    static constexpr const char* kSourceChanged =
        "写真の所在や内容の識別情報が変わりました。再解析してから提案を作り直してください。";
};

class FakeAgentApplication final : public AgentApplication,
                                  public std::enable_shared_from_this<FakeAgentApplication> {
public:
    const ProjectRecord* project() const override { return openProject ? &*openProject : nullptr; }
    std::shared_ptr<const ActiveProjectContext> activeContext() const override { return context; }
    bool isOpeningProject() const override { return opening; }
    bool startupRestorePending() const override { return restorePending; }
    bool isBundledSample() const override { return bundledSample; }
    AgentWorkState workState() const override { return work; }
    const ProjectV12Record* v12Record() const override { return v12 ? &*v12 : nullptr; }
    std::string agentStatus() const override { return status; }
    void setAgentStatus(std::string text) override { status = std::move(text); }
    void setErrorMessage(std::string text) override { errorMessage = std::move(text); }
    platform::Uuid faceReviewGeneration() const override { return faceGeneration; }
    void cancelFaceReview() override {
        ++faceReviewCancels;
        faceGeneration = platform::Uuid::random();
    }
    const AgentFaceReport* faceReviewReport() const override { return report.get(); }
    platform::Uuid scanRequest() const override { return scan; }
    void cancelAutomationOpen(const platform::Uuid& generation) override { cancelledOpenings.push_back(generation); }
    // An automatic open starts at once under a new scanRequest, unless `refuseOpen` is set.
    void openAutomatically(const std::filesystem::path& url, std::shared_ptr<ActiveProjectContext> given) override {
        openedFolders.push_back(url);
        if (refuseOpen) {
            errorMessage = *refuseOpen;
            return;
        }
        scan = platform::Uuid::random();
        opening = true;
        openingContext = std::move(given);
    }
    bool openingOfferPending() const override { return offerPending; }
    std::optional<std::string> shownErrorMessage() const override {
        return errorMessage.empty() ? std::nullopt : std::optional(errorMessage);
    }
    void clearErrorMessage() override { errorMessage.clear(); }
    void closeFaceReview() override { showingFaceReview = false; }
    std::weak_ptr<AgentApplication> weakReference() override { return shared_from_this(); }
    AgentStatusInputs statusInputs() const override { return inputs; }

    void prepareVisualFaceReport() override {
        ++faceReportPreparations;
        if (report) return;
        if (prepareFailure) throw std::runtime_error(*prepareFailure);
        report = std::make_unique<FakeFaceReport>();
        identityReportInstalled = !savedReportAvailable;
        inputs.faceReviewStatus = savedReportAvailable ? "保存済みの顔・目元の参考解析があります。写真の視覚比較は別の処理です"
                                                       : "写真を見比べる準備ができました。顔・目元の数値解析は未実施です";
    }
    void loadSavedFaceReport() override {
        if (!report && savedReportAvailable) report = std::make_unique<FakeFaceReport>();
    }
    void holdProjectFaceReport() override {
        if (!report) report = std::make_unique<FakeFaceReport>();
    }
    void analyzeAllFaces() override {
        faceGeneration = platform::Uuid::random();
        ++analyses;
    }
    std::optional<platform::Uuid> faceReviewLastCompletedGeneration() const override { return completedGeneration; }
    void whenFaceAnalysisEnds(std::function<void()> ended) override { analysisEnded.push_back(std::move(ended)); }
    FaceCullProposal planFaceCullProposal() const override {
        if (!plannedProposal) throw FaceReviewFailure::staleProposal();
        return *plannedProposal;
    }
    void validateFaceCullProposal(const FaceCullProposal& proposal) const override {
        if (!openProject || !report || proposal.projectID != openProject->projectID ||
            proposal.revision != openProject->revision || proposal.reportKey != report->key) {
            throw FaceReviewFailure::staleProposal();
        }
    }
    // Applies the selected decisions to undecided photos as one step marked
    // with the operation, as the store's commit path does.
    bool applyFaceCullProposal(const FaceCullProposal& proposal, bool includeHolds, bool includeRejects,
                               const platform::Uuid& operationID) override {
        ++proposalApplies;
        if (interruptBeforeCommit) throw std::runtime_error("アプリが終了しました");
        if (declineApply) {
            inputs.faceReviewStatus = "保存を中止しました";
            return false;
        }
        std::vector<ReviewChange> before;
        std::vector<ReviewChange> after;
        for (const FaceCullDecision& decision : proposal.decisions) {
            const bool selected = decision.review == ReviewState::keep ||
                                  (decision.review == ReviewState::hold && includeHolds) ||
                                  (decision.review == ReviewState::reject && includeRejects);
            if (!selected) continue;
            for (AssetRecord& asset : openProject->assets) {
                if (asset.shotID != decision.id || asset.review != ReviewState::unreviewed) continue;
                before.push_back({asset.id, asset.review, asset.decisionOrigin, std::nullopt, std::nullopt});
                asset.review = decision.review;
                after.push_back({asset.id, asset.review, asset.decisionOrigin, std::nullopt, std::nullopt});
            }
        }
        openProject->revision += 1;
        v12->undoHistory.push_back(FastUndoEntry::recorded(
            "AIの採否" + FastUndoEntry::agentLabelSuffix(operationID), std::move(before), std::move(after),
            std::nullopt, std::nullopt, {}, {}));
        if (interruptAfterCommit) throw std::runtime_error("アプリが終了しました");
        return true;
    }
    void setVisualCullSession(std::optional<VisualCullSession> session) override {
        visualCullSession = std::move(session);
    }
    void setVisualInspection(const platform::Uuid& projectID, std::vector<VisualInspectionEntry> entries,
                             std::string message) override {
        visualInspectionProjectID = projectID;
        visualInspectionEntries = std::move(entries);
        visualInspectionMessage = std::move(message);
    }
    void renewOverviewEvidenceGeneration() override { ++evidenceGenerations; }

    const GroupingRepairPlan* groupingRepairPlan() const override { return groupingPlan ? &*groupingPlan : nullptr; }
    void setGroupingRepairPlan(std::optional<GroupingRepairPlan> plan) override { groupingPlan = std::move(plan); }
    std::string saveStatus() const override { return saveStatusText; }
    std::optional<platform::Uuid> selectedGroupID() const override { return selectedGroup; }
    std::vector<platform::Uuid> selectedAssetIDs() const override { return selectedAssets; }
    std::optional<platform::Uuid> activeAssetID() const override { return activeAsset; }
    // As the store's commit path: the generation checked, the revision
    // raised, the open project's view fields kept in the record while a
    // changed group or shown photos (at most 12) move the view.
    bool commitProjectDomainMutation(ProjectRecord changed, ProjectV12Record history) override {
        ++commits;
        if (!openProject || changed.projectID != openProject->projectID || changed.revision != openProject->revision) {
            errorMessage = "保存元の案件世代が一致しません。変更を中止しました";
            return false;
        }
        if (declineCommit) {
            saveStatusText = "保存失敗／操作前の状態を維持しています";
            return false;
        }
        const ProjectSettings& open = openProject->settings;
        if (changed.settings.lastGroupID && changed.settings.lastGroupID != open.lastGroupID) {
            selectedGroup = changed.settings.lastGroupID;
        }
        if (changed.settings.visibleAssetIDs != open.visibleAssetIDs) {
            selectedAssets.assign(changed.settings.visibleAssetIDs.begin(),
                                  changed.settings.visibleAssetIDs.begin() +
                                      static_cast<std::ptrdiff_t>(std::min<std::size_t>(12, changed.settings.visibleAssetIDs.size())));
        }
        changed.settings.lastGroupID = open.lastGroupID;
        changed.settings.visibleAssetIDs = open.visibleAssetIDs;
        changed.settings.referenceAssetID = open.referenceAssetID;
        changed.settings.loupePoint = open.loupePoint;
        changed.revision = openProject->revision + 1;
        changed.updatedAt = changed.updatedAt.addingSeconds(1);
        history.coreRevision = changed.revision;
        openProject = std::move(changed);
        v12 = std::move(history);
        saveStatusText = "保存済み";
        return true;
    }
    void showGroup(std::optional<platform::Uuid> groupID, std::vector<platform::Uuid> photos) override {
        selectedGroup = groupID;
        selectedAssets = std::move(photos);
        ++viewSaves;
        ++presentations;
    }
    // Undoes the newest step as the store does for a step with groups: its
    // groups and settings put back, every photo pointed at its group, the
    // view moved back, committed as a change of its own. False with nothing to undo.
    bool undoReview() override {
        if (!openProject || !v12 || v12->undoHistory.empty()) return false;
        FastUndoEntry step = v12->undoHistory.back();
        ProjectRecord changed = *openProject;
        if (step.beforeGroups) applyGroupsSnapshot(changed, *step.beforeGroups);
        if (step.beforeSettings) changed.settings = *step.beforeSettings;
        applyReviewChanges(changed, step.before);
        ProjectV12Record history = *v12;
        history.undoHistory.pop_back();
        history.redoHistory.push_back(step);
        changed.settings.lastGroupID = step.beforeGroupID;
        changed.settings.visibleAssetIDs = step.beforeVisibleAssetIDs;
        if (!commitProjectDomainMutation(std::move(changed), std::move(history))) return false;
        selectedGroup = step.beforeGroupID;
        selectedAssets = step.beforeVisibleAssetIDs;
        return true;
    }

    std::optional<ProjectRecord> openProject;
    std::shared_ptr<ActiveProjectContext> context;
    bool opening = false;
    bool restorePending = false;
    bool bundledSample = false;
    AgentWorkState work;
    std::optional<ProjectV12Record> v12;
    std::string status = "ChatGPT連携オフ";
    std::string errorMessage;
    platform::Uuid faceGeneration = platform::Uuid::random();
    int faceReviewCancels = 0;
    std::unique_ptr<FakeFaceReport> report;
    platform::Uuid scan = platform::Uuid::random();
    std::vector<platform::Uuid> cancelledOpenings;
    // The agent's automatic opens: the folders asked for, the context of the
    // last one started, its refusal (the store's error message) when set.
    std::vector<std::filesystem::path> openedFolders;
    std::shared_ptr<ActiveProjectContext> openingContext;
    std::optional<std::string> refuseOpen;
    bool offerPending = false;
    bool showingFaceReview = false;
    AgentStatusInputs inputs;

    // Face review as the visual methods use it.
    bool savedReportAvailable = false;       // a saved report would be loaded
    std::optional<std::string> prepareFailure;  // the preparation's refusal
    int faceReportPreparations = 0;
    bool identityReportInstalled = false;
    bool declineApply = false;
    // The application ends in the middle of applying: before or after its commit.
    bool interruptBeforeCommit = false;
    bool interruptAfterCommit = false;
    int proposalApplies = 0;
    // The planner's answer to "propose"; none: refused as a stale proposal.
    std::optional<FaceCullProposal> plannedProposal;
    // The face analysis the agent starts: how often, its end once run, and who waits for that.
    int analyses = 0;
    std::optional<platform::Uuid> completedGeneration;
    std::vector<std::function<void()>> analysisEnded;
    // The visual culling state published for the board.
    std::optional<VisualCullSession> visualCullSession;
    std::optional<platform::Uuid> visualInspectionProjectID;
    std::vector<VisualInspectionEntry> visualInspectionEntries;
    std::string visualInspectionMessage;
    int evidenceGenerations = 0;
    // AI grouping repair.
    std::optional<GroupingRepairPlan> groupingPlan;
    std::string saveStatusText = "保存済み";
    std::optional<platform::Uuid> selectedGroup;
    std::vector<platform::Uuid> selectedAssets;
    std::optional<platform::Uuid> activeAsset;
    bool declineCommit = false;  // the commit path refuses as a failed recovery write does
    int commits = 0;
    int viewSaves = 0;
    int presentations = 0;
};

// A method family that records what reaches it and answers with `answer`.
class RecordingFamily final : public AgentMethodFamily {
public:
    platform::Json execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                           AgentApplication& application) override {
        methods.push_back(request.method);
        ids.push_back(request.id);
        if (answer) return answer(receiver, request, application);
        return platform::Json{{"ran", request.method}};
    }

    std::vector<std::string> methods;   // in the order they arrived
    std::vector<platform::Uuid> ids;
    // None: {"ran": method}.
    std::function<platform::Json(SelvarinAutomationService&, const SelvarinAgentRequest&, AgentApplication&)> answer;
};

}  // namespace selvarin::testing
