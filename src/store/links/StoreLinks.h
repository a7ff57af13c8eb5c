// The parts outside the store's layer as the core and its slices reach them:
// the views' parts (the loupe window on a second display, the shared image
// resources, the window's input state), each the one the environment plugged
// in or else its own idle answer; and the face review, keep-copy, agent and
// Lightroom link slices above the store's layer, which link themselves in
// when they are made (an environment's own hooks for any of these answer in
// their place), together with what the screens use of the face review and
// the keep-copy (always the slices' own). Main thread only.
#pragma once

#include "store/links/AppStoreHooks.h"
#include "store/links/IdleStoreHooks.h"

namespace selvarin {

class FaceReviewControls;
class KeepCopyControls;

class StoreLinks {
public:
    explicit StoreLinks(const AppStoreHooks& hooks);
    StoreLinks(const StoreLinks&) = delete;
    StoreLinks& operator=(const StoreLinks&) = delete;

    StoreLoupeHooks& loupeScreen() const noexcept { return loupe_; }
    StoreLightroomHooks& lightroom() const noexcept { return *lightroom_; }
    StoreOutputHooks& outputLink() const noexcept { return *output_; }
    StoreImageHooks& imageResources() const noexcept { return images_; }
    StoreAgentHooks& agent() const noexcept { return *agent_; }
    StoreFaceHooks& faceReview() const noexcept { return *faces_; }
    StoreInputHooks& input() const noexcept { return input_; }

    void linkFaceReview(StoreFaceHooks& faceReview, FaceReviewControls& screens) noexcept;
    void linkFileOperations(StoreOutputHooks& output, KeepCopyControls& screens) noexcept;
    bool linkedAbove() const noexcept { return faces_ && output_ && faceReviewScreens_ && keepCopyScreens_; }
    // The face review and keep-copy slices as the screens use them; valid once linkedAbove().
    FaceReviewControls& faceReviewControls() const noexcept { return *faceReviewScreens_; }
    KeepCopyControls& keepCopyControls() const noexcept { return *keepCopyScreens_; }
    // The agent link slice, when the environment makes one.
    void linkAgent(StoreAgentHooks& agent) noexcept;
    // The Lightroom link slice, when the environment makes one.
    void linkLightroom(StoreLightroomHooks& lightroom) noexcept;

private:
    // What answers for a part the environment plugged nothing in for.
    struct IdleHooks {
        IdleLoupeHooks loupe;
        IdleLightroomHooks lightroom;
        IdleImageHooks images;
        IdleAgentHooks agent;
        IdleInputHooks input;
    };

    AppStoreHooks plugged_;
    IdleHooks idle_;
    StoreLoupeHooks& loupe_;
    StoreLightroomHooks* lightroom_;  // the environment's, else the Lightroom link slice's, else idle
    StoreImageHooks& images_;
    StoreInputHooks& input_;
    StoreOutputHooks* output_ = nullptr;           // the environment's, else the keep-copy slice's
    StoreFaceHooks* faces_ = nullptr;              // the environment's, else the face review slice's
    StoreAgentHooks* agent_ = nullptr;             // the environment's, else the agent link slice's, else idle
    FaceReviewControls* faceReviewScreens_ = nullptr;  // the face review slice's own
    KeepCopyControls* keepCopyScreens_ = nullptr;      // the keep-copy slice's own
};

}  // namespace selvarin
