// The idle answer of each part outside the store's layer
// (store/links/StoreHooks.h): nothing running, nothing of its kind to show,
// every request left undone. The store's links answer with these for a part
// nothing is plugged in for: no second-display loupe window (no output,
// nothing to stop or reconnect), no shared image resources, no window to ask
// (no text edited, no sheet or menu up, no folder chosen), and, until their
// slices link themselves in or in a store made without them, no agent or
// Lightroom link (nothing offered, queued, paused or loaded). Every store has
// its own keep-copy and face review slices; their idle answers are for
// stand-ins. A stand-in derives from these and overrides what it watches.
// Main thread only.
#pragma once

#include "store/links/StoreHooks.h"

namespace selvarin {

class IdleLoupeHooks : public StoreLoupeHooks {
public:
    bool loupeDisplayHasOutput() const override { return false; }
    void stopLoupeDisplay() override {}
    void reconnectLoupeDisplay() override {}
};

class IdleLightroomHooks : public StoreLightroomHooks {
public:
    void offerAutomaticLightroomCompletion(Origin) override {}
    void queueLightroomAutoSync(bool) override {}
    void pauseLightroomAfterUnconfirmedSave() override {}
    void projectAssigned(const std::optional<ProjectRecord>&, bool) override {}
    void refreshLightroomInteractionGate() override {}
};

class IdleOutputHooks : public StoreOutputHooks {
public:
    void cancelOutputPreparation(bool) override {}
    bool isPreparingOutput() const override { return false; }
    bool hasOutputPlan() const override { return false; }
    void refreshOperationRecovery(const ProjectRecord&) override {}
    void refreshExternalCopies() override {}
};

class IdleImageHooks : public StoreImageHooks {
public:
    void retainOnlySharedImageResources(const std::set<std::string>&) override {}
    void prepareExposureLookahead(const std::vector<ExposureLookaheadRequest>&, const std::set<std::string>&,
                                  std::int64_t) override {}
    void cancelAndClearSharedImageResources() override {}
    void purgeLoupeRegions() override {}
};

class IdleAgentHooks : public StoreAgentHooks {
public:
    void startAgentConnection(bool) override {}
    void clearVisualInspectionEntries() override {}
    void schedulePoll() override {}
    std::shared_ptr<const OverviewCullSession> currentVisualCullSession() const override { return nullptr; }
    std::optional<platform::Uuid> currentVisualCullSessionID() const override { return std::nullopt; }
    std::vector<OverviewInspectionEntry> currentVisualInspectionEntries() const override { return {}; }
    platform::Uuid overviewEvidenceGeneration() const override { return {}; }
    void refreshVisualInspection() override {}
};

class IdleInputHooks : public StoreInputHooks {
public:
    bool isEditingText() const override { return false; }
    void chooseFolder(const std::string&, const std::optional<std::filesystem::path>&,
                      std::function<void(std::optional<std::filesystem::path>)>) override {}
    bool hasModalWindowOrSheet() const override { return false; }
    bool isMenuTracking() const override { return false; }
    std::optional<WorkflowKeyEvent> currentKeyDownEvent() const override { return std::nullopt; }
};

class IdleFaceHooks : public StoreFaceHooks {
public:
    bool isFaceReviewBusy() const override { return false; }
    bool hasFaceCullProposal() const override { return false; }
    std::string faceReviewStatus() const override { return {}; }
    void cancelFaceWork() override {}
};

}  // namespace selvarin
