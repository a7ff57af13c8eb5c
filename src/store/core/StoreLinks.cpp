/*
 * Settles who answers each store link: a hook plugged in from outside wins, otherwise the idle
 * default or the slice linked after construction.
 */
#include "store/core/StoreLinks.h"

namespace selvarin {

namespace {

template <class Hook>
Hook& hookOr(Hook* plugged, Hook& fallback) {
    return plugged ? *plugged : fallback;
}

}  // namespace

// The other initialisers read plugged_, so the class must declare it before them.
StoreLinks::StoreLinks(const AppStoreHooks& hooks)
    : plugged_(hooks),
      loupe_(hookOr(plugged_.loupe, idle_.loupe)),
      inspection_(&hookOr(plugged_.inspection, idle_.inspection)),
      lightroom_(hookOr(plugged_.lightroom, idle_.lightroom)),
      images_(hookOr(plugged_.images, idle_.images)),
      agent_(hookOr(plugged_.agent, idle_.agent)),
      faces_(hookOr(plugged_.faces, idle_.faces)),
      input_(hookOr(plugged_.input, idle_.input)) {}

// Replaces the idle default chosen at construction; only the address is kept, so the slice must
// outlive its use here.
void StoreLinks::linkInspection(StoreInspectionHooks& inspection) noexcept {
    inspection_ = plugged_.inspection ? plugged_.inspection : &inspection;
}

void StoreLinks::linkFaceMode(StoreFaceModeHooks& faceMode) noexcept {
    // Recorded even when a plugged hook takes faceMode_, so the two pointers can differ.
    faceModeSlice_ = &faceMode;
    faceMode_ = plugged_.faceMode ? plugged_.faceMode : &faceMode;
}

void StoreLinks::linkFileOperations(StoreOutputHooks& output) noexcept {
    output_ = plugged_.output ? plugged_.output : &output;
}

}  // namespace selvarin
