// The face engine the face tests share: one per test run, so that the
// 100 MB shape model is read once, its digest awaited before any test ends
// (no run ends while it is still read).
#pragma once

#include "faces/FaceEngine.h"

#include <memory>

namespace selvarin::testing {

inline FaceEngine& faceEngine() {
    static std::shared_ptr<FaceEngine>* engine = [] {
        auto* held = new std::shared_ptr<FaceEngine>(FaceEngine::shared());  // lives to the end of the run
        (*held)->identity();
        return held;
    }();
    return **engine;
}

}  // namespace selvarin::testing
