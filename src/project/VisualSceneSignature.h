// A tiny description of what a photo looks like, for telling whether two
// photos show the same scene without keeping pixels: 8 by 8 colour samples of
// the picture squeezed to 9 by 8, their 64-bit difference hash and their mean
// luma. Made from a small preview (at most 96 pixels long); stored as JSON in
// the grouping-repair receipts. A plain value, safe to share between threads.
#pragma once

#include "imaging/Image.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"

#include <array>
#include <cstdint>
#include <optional>

namespace selvarin {

struct VisualSceneDistances {
    int hash = 0;         // differing hash bits, 0 to 64
    double colour = 0;    // mean chromaticity difference of the bright positions
    double layout = 0;    // mean normalised luma difference, 0 to 1

    friend bool operator==(const VisualSceneDistances&, const VisualSceneDistances&) = default;
};

struct VisualSceneSignature {
    static constexpr int kColumns = 8;
    static constexpr int kRows = 8;
    static constexpr std::size_t kSamples = kColumns * kRows;

    // Rows top to bottom, columns left to right, red, green, blue per sample.
    std::array<std::uint8_t, kSamples * 3> rgb{};
    // Bit row × 8 + column is set when the sample to its right is darker.
    std::uint64_t differenceHash = 0;
    // Mean Rec. 709 luma of the 64 samples, 2 to 255 in every signature.
    double meanLuma = 0;

    // The signature of `image` squeezed (not cropped) to 9 by 8 pixels over a
    // mid-grey ground; none when its mean luma is below 2 (almost black).
    static std::optional<VisualSceneSignature> make(const imaging::Image& image);

    // Symmetric; a signature against itself gives (0, 0, 0).
    VisualSceneDistances distances(const VisualSceneSignature& other) const;

    // {"differenceHash": unsigned integer, "meanLuma": number, "rgb": [192 integers]}.
    platform::Json toJson() const;
    // Fails at "rgb" with "Invalid bounded scene cue" unless there are exactly
    // 192 samples and the mean luma is finite and within 2 to 255.
    static VisualSceneSignature fromJson(const platform::JsonReader& reader);

    friend bool operator==(const VisualSceneSignature&, const VisualSceneSignature&) = default;
};

// The two verdicts the callers draw from the distances.
// Grouping's visual split: hash <= 20, colour <= 0.27, layout <= 0.38.
bool sameSceneForGrouping(const VisualSceneDistances& d);
// Scene triage: hash <= 31, colour <= 0.38, layout <= 0.48.
bool sameSceneForTriage(const VisualSceneDistances& d);

}  // namespace selvarin
