/*
 * Tracks a slider's edits so that begin and end callbacks stay paired. begin() and end() do
 * nothing when already in the wanted state, so drags, single changes and resets can all call them
 * freely.
 */
#include "workspace/comparison/ResettableSliderModel.h"

#include <cmath>

namespace selvarin {

std::optional<double> ResettableSliderModel::update(ResettableSliderBinding binding, double sliderValue,
                                                    double boundValue) {
    // Stored even during a drag, so the remaining changes and the closing callback go to the
    // newest binding.
    binding_ = std::move(binding);
    if (tracking_) return std::nullopt;
    if (std::abs(sliderValue - boundValue) > kPushTolerance) return boundValue;
    return std::nullopt;
}

void ResettableSliderModel::begin() {
    if (editing_) return;
    editing_ = true;
    if (binding_.onEditingChanged) binding_.onEditingChanged(true);
}

void ResettableSliderModel::end() {
    if (!editing_) return;
    editing_ = false;
    if (binding_.onEditingChanged) binding_.onEditingChanged(false);
}

void ResettableSliderModel::beginTracking() {
    tracking_ = true;
    begin();
}

void ResettableSliderModel::endTracking() {
    // Cleared before end(), so the callback already sees tracking as over.
    tracking_ = false;
    end();
}

void ResettableSliderModel::changed(double sliderValue) {
    begin();
    if (binding_.setValue) binding_.setValue(sliderValue);
    // A drag stays one edit until the release.
    if (!tracking_) end();
}

void ResettableSliderModel::reset(double resetValue) {
    begin();
    if (binding_.setValue) binding_.setValue(resetValue);
    end();
}

}  // namespace selvarin
