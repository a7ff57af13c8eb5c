// The face engine the face tests share: one per test run, its model kept
// loaded, so that the 100 MB shape model is read once, its digest awaited
// before any test ends (no run ends while it is still read).
#pragma once

#include "faces/FaceEngine.h"

#include <memory>

namespace selvarin::testing {

inline FaceEngine& faceEngine() {
    struct Held {
        std::shared_ptr<FaceEngine> engine = FaceEngine::shared();
        std::shared_ptr<void> model = engine->keepLoaded();
    };
    static Held* held = [] {
        auto* made = new Held;  // lives to the end of the run
        made->engine->identity();
        return made;
    }();
    return *held->engine;
}

}  // namespace selvarin::testing
