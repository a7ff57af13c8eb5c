/*
 * Settles who answers for each outside part: loupe, images and input are bound for good in the
 * constructor, while the link calls can later set the face review, keep-copy, agent and Lightroom
 * pointers, where a plugged-in hook still wins.
 */
#include "store/links/StoreLinks.h"

#include <type_traits>

namespace selvarin {

namespace {

// type_identity_t keeps the fallback out of deduction, so Hook comes from the plugged pointer and
// the idle object converts to that base.
template <class Hook>
Hook& hookOr(Hook* plugged, std::type_identity_t<Hook>& fallback) {
    return plugged ? *plugged : fallback;
}

}  // namespace

// Needs plugged_ and idle_ declared ahead of the references, since members are initialised in
// declaration order.
StoreLinks::StoreLinks(const AppStoreHooks& hooks)
    : plugged_(hooks),
      loupe_(hookOr(plugged_.loupe, idle_.loupe)),
      lightroom_(&hookOr(plugged_.lightroom, idle_.lightroom)),
      images_(hookOr(plugged_.images, idle_.images)),
      input_(hookOr(plugged_.input, idle_.input)),
      agent_(&hookOr(plugged_.agent, idle_.agent)) {}

void StoreLinks::linkFaceReview(StoreFaceHooks& faceReview, FaceReviewControls& screens) noexcept {
    faces_ = plugged_.faces ? plugged_.faces : &faceReview;
    faceReviewScreens_ = &screens;
}

void StoreLinks::linkFileOperations(StoreOutputHooks& output, KeepCopyControls& screens) noexcept {
    output_ = plugged_.output ? plugged_.output : &output;
    keepCopyScreens_ = &screens;
}

void StoreLinks::linkAgent(StoreAgentHooks& agent) noexcept {
    agent_ = plugged_.agent ? plugged_.agent : &agent;
}

void StoreLinks::linkLightroom(StoreLightroomHooks& lightroom) noexcept {
    lightroom_ = plugged_.lightroom ? plugged_.lightroom : &lightroom;
}

}  // namespace selvarin
