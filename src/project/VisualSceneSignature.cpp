/*
 * Reduces an image to a small signature and measures how far two signatures lie apart. draw
 * averages the image into a 9 by 8 grid, and make turns that into RGB samples, a hash of
 * left-to-right brightness steps and a mean luma. distances yields three separate measures, which
 * the two sameScene tests hold against fixed limits. make and fromJson both refuse a mean luma
 * below 2, and distances relies on that because it divides by the mean.
 */
#include "project/VisualSceneSignature.h"

#include "platform/JsonTree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace selvarin {
namespace {

constexpr int kDrawWidth = VisualSceneSignature::kColumns + 1;  // the ninth column is only a right-hand neighbour
constexpr int kDrawHeight = VisualSceneSignature::kRows;
constexpr double kGround = 128;  // the 8-bit value of grey level 0.5
constexpr const char* kInvalidSignature = "Invalid bounded scene cue";

// The weights add up to 1, so a grey of level v has luma v and the result stays within 0 to 255.
double luma(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

double sampleLuma(const VisualSceneSignature& s, std::size_t i) {
    return luma(s.rgb[3 * i], s.rgb[3 * i + 1], s.rgb[3 * i + 2]);
}

// The source pixels each of `target` cells covers when `source` pixels are
// squeezed into them, with the share of each pixel that falls in the cell.
struct Span {
    int first = 0;
    std::vector<double> weights;
};

// For 96 pixels in 9 cells the scale is 10.67: cell 0 takes pixels 0 to 9 whole and 0.67 of pixel
// 10, and cell 1 starts with the other 0.33 of pixel 10. A source smaller than the target works as
// well, with several cells sharing one pixel.
std::vector<Span> spans(int source, int target) {
    std::vector<Span> out(static_cast<std::size_t>(target));
    const double scale = static_cast<double>(source) / target;
    for (int t = 0; t < target; ++t) {
        const double from = t * scale;
        const double to = (t + 1) * scale;
        Span& span = out[static_cast<std::size_t>(t)];
        span.first = static_cast<int>(std::floor(from));
        // Rounding can push the end of the last cell just past the source; the minimum keeps the
        // index inside the image.
        const int last = std::min(source - 1, static_cast<int>(std::ceil(to)) - 1);
        for (int s = span.first; s <= last; ++s) {
            const double w = std::min<double>(s + 1, to) - std::max<double>(s, from);
            // A zero weight is still stored, because draw finds the pixel as first plus the
            // position in this list.
            span.weights.push_back(w > 0 ? w : 0);
        }
    }
    return out;
}

// The 9 × 8 RGB drawing of `image` over the mid-grey ground, area-averaged.
std::array<double, kDrawWidth * kDrawHeight * 3> draw(const imaging::Image& image) {
    std::array<double, kDrawWidth * kDrawHeight * 3> out;
    // An empty image returns as this plain ground, so make gives it a signature of even grey with
    // no hash bit set.
    out.fill(kGround);
    if (image.empty()) return out;
    const auto columns = spans(image.width(), kDrawWidth);
    const auto rows = spans(image.height(), kDrawHeight);
    const int channels = image.channels();
    const bool alpha = image.format() == imaging::PixelFormat::rgba8;
    for (int ty = 0; ty < kDrawHeight; ++ty) {
        const Span& rowSpan = rows[static_cast<std::size_t>(ty)];
        for (int tx = 0; tx < kDrawWidth; ++tx) {
            const Span& columnSpan = columns[static_cast<std::size_t>(tx)];
            double sum[3] = {0, 0, 0};
            double area = 0;
            for (std::size_t j = 0; j < rowSpan.weights.size(); ++j) {
                const std::uint8_t* row = image.row(rowSpan.first + static_cast<int>(j));
                for (std::size_t i = 0; i < columnSpan.weights.size(); ++i) {
                    const double w = rowSpan.weights[j] * columnSpan.weights[i];
                    const std::uint8_t* p = row + static_cast<std::size_t>(columnSpan.first + static_cast<int>(i)) * channels;
                    const double a = alpha ? p[3] / 255.0 : 1.0;
                    // Transparent pixels fade into the ground: a channel of 200 at alpha 51 gives
                    // 200 * 0.2 + 128 * 0.8 = 142.4.
                    for (int c = 0; c < 3; ++c) sum[c] += w * (p[c] * a + kGround * (1 - a));
                    area += w;
                }
            }
            if (area <= 0) continue;
            double* cell = &out[static_cast<std::size_t>((ty * kDrawWidth + tx) * 3)];
            // Whole numbers from 0 to 255 let make cast to a byte without loss, so the hash and
            // the mean come from the same values that are stored.
            for (int c = 0; c < 3; ++c) cell[c] = std::clamp(std::round(sum[c] / area), 0.0, 255.0);
        }
    }
    return out;
}

}  // namespace

std::optional<VisualSceneSignature> VisualSceneSignature::make(const imaging::Image& image) {
    const auto pixels = draw(image);
    const auto at = [&](int r, int c) { return &pixels[static_cast<std::size_t>((r * kDrawWidth + c) * 3)]; };
    VisualSceneSignature s;
    double sum = 0;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const double* here = at(r, c);
            const double* right = at(r, c + 1);
            const std::size_t i = static_cast<std::size_t>(r * kColumns + c);
            for (int k = 0; k < 3; ++k) s.rgb[3 * i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(here[k]);
            const double l = luma(here[0], here[1], here[2]);
            // Bit i is set when the cell to the right is darker; equal cells leave it clear. Row
            // 2, column 3 is bit 19.
            if (luma(right[0], right[1], right[2]) < l) s.differenceHash |= std::uint64_t{1} << i;
            sum += l;
        }
    }
    s.meanLuma = sum / static_cast<double>(kSamples);
    // Written as a negation so that a NaN would be refused as well.
    if (!(s.meanLuma >= 2)) return std::nullopt;
    return s;
}

VisualSceneDistances VisualSceneSignature::distances(const VisualSceneSignature& other) const {
    VisualSceneDistances d;
    // Counts the differing bits: 0 for equal hashes, 64 for opposite ones.
    d.hash = std::popcount(differenceHash ^ other.differenceHash);
    double colourSum = 0;
    int counted = 0;
    double layoutSum = 0;
    for (std::size_t i = 0; i < kSamples; ++i) {
        const double rs = rgb[3 * i], gs = rgb[3 * i + 1], bs = rgb[3 * i + 2];
        const double ro = other.rgb[3 * i], go = other.rgb[3 * i + 1], bo = other.rgb[3 * i + 2];
        const double ss = rs + gs + bs;
        const double so = ro + go + bo;
        // Shares of a very dark sample swing widely with small changes, so both samples must
        // exceed 24 in total. Comparing shares ignores brightness: (100, 50, 50) and (200, 100,
        // 100) are both 0.5, 0.25, 0.25 and differ by 0.
        if (ss > 24 && so > 24) {
            colourSum += (std::abs(rs / ss - ro / so) + std::abs(gs / ss - go / so) + std::abs(bs / ss - bo / so)) / 3;
            ++counted;
        }
        // Dividing by each picture's own mean cancels an even change of exposure: luma 40 of mean
        // 80 and luma 60 of mean 120 are both 0.5. The cap below stops one bright spot from ruling
        // the sum.
        const double diff = 0.5 * std::abs(sampleLuma(*this, i) / meanLuma - sampleLuma(other, i) / other.meanLuma);
        layoutSum += std::min(diff, 1.0);
    }
    // When no pair is bright enough the colour distance is 0, which leaves the decision to hash
    // and layout.
    d.colour = colourSum / std::max(counted, 1);
    d.layout = layoutSum / static_cast<double>(kSamples);
    return d;
}

platform::Json VisualSceneSignature::toJson() const {
    platform::Json out = platform::Json::object();
    platform::Json samples = platform::Json::array();
    for (const std::uint8_t v : rgb) samples.push_back(static_cast<int>(v));
    out["rgb"] = std::move(samples);
    out["differenceHash"] = differenceHash;
    out["meanLuma"] = meanLuma;
    return out;
}

VisualSceneSignature VisualSceneSignature::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    const platform::JsonReader samples = reader.required("rgb");
    const std::size_t count = samples.size();
    std::vector<int> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const platform::JsonReader element = samples.element(i);
        const int v = element.asInt32();
        if (v < 0 || v > 255) element.fail("expected an integer from 0 to 255");
        values.push_back(v);
    }
    const double mean = reader.get<double>("meanLuma");
    // The count must be right before the copy loop below, which indexes values without a check of
    // its own.
    if (count != kSamples * 3 || !std::isfinite(mean) || mean < 2 || mean > 255) samples.fail(kInvalidSignature);

    const platform::JsonReader hash = reader.required("differenceHash");
    const platform::Json& hashValue = hash.json();
    std::uint64_t bits = 0;
    // A hash with its top bit set fits only the unsigned form. The signed form is accepted from 0
    // up; negative and fractional numbers fail.
    if (hashValue.is_number_unsigned()) {
        bits = hashValue.get<std::uint64_t>();
    } else if (hashValue.is_number_integer() && hashValue.get<std::int64_t>() >= 0) {
        bits = static_cast<std::uint64_t>(hashValue.get<std::int64_t>());
    } else {
        hash.fail("expected an unsigned 64-bit integer");
    }

    VisualSceneSignature s;
    for (std::size_t i = 0; i < kSamples * 3; ++i) s.rgb[i] = static_cast<std::uint8_t>(values[i]);
    s.meanLuma = mean;
    s.differenceHash = bits;
    return s;
}

bool sameSceneForGrouping(const VisualSceneDistances& d) { return d.hash <= 20 && d.colour <= 0.27 && d.layout <= 0.38; }

// Each limit is wider than its grouping counterpart, so a pair that passes for grouping passes
// here too. A hash distance of 25 can pass only here.
bool sameSceneForTriage(const VisualSceneDistances& d) { return d.hash <= 31 && d.colour <= 0.38 && d.layout <= 0.48; }

}  // namespace selvarin
