// Shot grouping: capture-time order, cut by the time window, the 50-shot
// limit, orientation and scene.
#include "project/ProjectScanner.h"

#include "imaging/ImageTransform.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace selvarin {
namespace {

// The assets that share one shot ID. Once the table is built `positions` is never empty, and its
// first entry is the representative. The 1x1 default size counts as square, which the orientation
// test accepts next to either shape.
struct Shot {
    platform::Uuid id;
    std::vector<std::size_t> positions;  // of its assets, in asset-list order
    std::optional<platform::Date> time;  // earliest capture date of its assets
    // Filled on the pool before the walk, when the options need them.
    imaging::PixelSize size{1, 1};
    std::optional<VisualSceneSignature> signature;
};

// Only the last group of the list can still grow; a shot that does not fit it opens the next one,
// and earlier groups are not looked at again.
struct OpenGroup {
    std::vector<std::size_t> shots;  // indexes into the shot table
    std::optional<platform::Date> latest;  // latest capture date of its representatives
    bool wholeSeconds = false;  // some representative has whole-second precision
};

// Limits the setting to 0 to 30 seconds: -1 gives 0 and 45 gives 30, while NaN or infinity falls
// back to 2.
double effectiveWindow(double window) {
    if (!std::isfinite(window)) return 2;
    if (window < 0) return 0;
    return std::min(window, 30.0);
}

bool isDated(const AssetRecord& a) { return a.captureTime.parsed.has_value(); }
bool isWholeSeconds(const AssetRecord& a) { return a.captureTime.precision == CaptureTime::kSecondPrecision; }


enum class Shape { square, portrait, landscape };
Shape shapeOf(const imaging::PixelSize& s) {
    if (s.width == s.height) return Shape::square;
    return s.width < s.height ? Shape::portrait : Shape::landscape;
}

}  // namespace

// Builds the shot table, sorts it by time, measures the shots on the pool, then walks them in
// order and compares each with the last group. The assets stay unchanged until the final loop,
// which is why a cancelled run can return at any earlier point.
std::vector<GroupRecord> ProjectScanner::groupWork(std::vector<AssetRecord>& assets, const std::filesystem::path& root,
                                                   const ShotGroupingOptions& options, ScanImageSource& images,
                                                   ScanWorkers& workers, const ProjectScanCancellation* cancellation,
                                                   const ScanPreviewMap* previews) {
    platform::assertNotMainThread("ProjectScanner::groupWork");
    const auto stop = [cancellation] { return ProjectScanCancellation::isCancelled(cancellation); };
    if (stop()) return {};

    // The shot table, in the order the shots first appear in the asset list,
    // so that shots of equal time and name keep that order.
    std::vector<Shot> shots;
    {
        std::unordered_map<platform::Uuid, std::size_t> index;
        index.reserve(assets.size());
        for (std::size_t i = 0; i < assets.size(); ++i) {
            // The next free index is stored only for a new shot ID. Assets with shot IDs A, B, A
            // give shot A the positions 0 and 2 and shot B the position 1.
            const auto [it, added] = index.try_emplace(assets[i].shotID, shots.size());
            if (added) shots.push_back(Shot{assets[i].shotID, {}, std::nullopt, {1, 1}, std::nullopt});
            Shot& shot = shots[it->second];
            shot.positions.push_back(i);
            if (const auto& t = assets[i].captureTime.parsed; t && (!shot.time || *t < *shot.time)) shot.time = *t;
        }
    }
    const auto representative = [&](const Shot& shot) -> const AssetRecord& { return assets[shot.positions.front()]; };

    std::vector<std::size_t> order(shots.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Dated shots come first by time, then the undated ones; ties are settled by the
    // representative's file name and then by table order, which the stable sort keeps. The walk
    // needs this order because it measures gaps only against the last group.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Shot& x = shots[a];
        const Shot& y = shots[b];
        if (x.time.has_value() != y.time.has_value()) return x.time.has_value();  // undated shots last
        if (x.time && *x.time != *y.time) return *x.time < *y.time;
        return representative(x).originalName < representative(y).originalName;
    });

    // What the walk compares, taken on the pool: the representative's upright
    // size and the signature of the shot's JPEG (else its first file).
    if (options.separateOrientation || options.visual) {
        // Each task changes only its own shot and just reads the assets, so the tasks need no
        // lock.
        workers.forEach(shots.size(), stop, [&](std::size_t k) {
            Shot& shot = shots[k];
            if (options.separateOrientation) shot.size = images.pixelSize(root / representative(shot).currentRelativePath);
            if (!options.visual) return;
            std::size_t chosen = shot.positions.front();
            for (const std::size_t p : shot.positions)
                if (isJpegFile(assets[p])) {
                    chosen = p;
                    break;
                }
            const AssetRecord& source = assets[chosen];
            if (previews) {
                // A preview that is present settles the matter even without a signature: an
                // unreadable photo is not decoded again.
                if (const auto it = previews->find(source.id); it != previews->end()) {
                    shot.signature = it->second.scene;
                    return;
                }
            }
            if (auto image = images.preview(root / source.currentRelativePath, kPreviewPixels, stop))
                shot.signature = VisualSceneSignature::make(*image);
        });
        // A stopped pool leaves default sizes and missing signatures, which would split the shots
        // wrongly.
        if (stop()) return {};
    }

    const double window = effectiveWindow(options.timeWindow);
    // Times in whole seconds hide the fraction, so two shots a moment apart can read as 10 and 11.
    // With a window of 0.5 their gap of 1 would split them; the raised limit of 1 keeps them
    // together. Windows of 1 or more are unaffected.
    const double oneSecondWindow = std::max(window, 1.0);
    // A missing signature matches nothing, so with visual grouping on, such a shot stays alone in
    // its group.
    const auto sameScene = [](const Shot& a, const Shot& b) {
        return a.signature && b.signature && sameSceneForGrouping(a.signature->distances(*b.signature));
    };

    std::vector<OpenGroup> groups;
    for (const std::size_t k : order) {
        if (stop()) return {};
        const Shot& s = shots[k];
        const AssetRecord& rep = representative(s);
        // An undated shot always opens a group, as does the shot that follows a full group of 50.
        bool fresh = !s.time || groups.empty() || groups.back().shots.size() >= kMaxShotsPerGroup;
        if (!fresh) {
            const OpenGroup& last = groups.back();
            // The group's representatives have no date, so there is nothing to measure a gap from.
            if (!last.latest) {
                fresh = true;
            } else {
                const double limit = (isWholeSeconds(rep) || last.wholeSeconds) ? oneSecondWindow : window;
                // The gap runs from the latest representative, not from the group's start. With a
                // window of 2, shots at 0, 2 and 4 seconds form one group although it spans 4; a
                // next shot at 6.5 starts another. A gap equal to the limit still fits.
                fresh = s.time->secondsSinceReferenceDate() - last.latest->secondsSinceReferenceDate() > limit;
            }
            if (!fresh && options.separateOrientation) {
                const Shape mine = shapeOf(s.size);
                const Shape first = shapeOf(shots[last.shots.front()].size);
                // Compared with the group's first shot only; a square on either side never splits.
                fresh = mine != Shape::square && first != Shape::square && mine != first;
            }
            if (!fresh && options.visual) {
                const Shot& f = shots[last.shots.front()];
                const Shot& l = shots[last.shots.back()];
                // The shot must match both ends of the group. Comparing with the last shot alone
                // would let a scene drift step by step into a different one.
                fresh = !(sameScene(s, f) && sameScene(s, l));
            }
        }
        if (fresh) groups.emplace_back();
        OpenGroup& group = groups.back();
        group.shots.push_back(k);
        // Takes the representative's own time, which can be later than the shot's earliest time
        // used for sorting.
        if (isDated(rep) && (!group.latest || *rep.captureTime.parsed > *group.latest)) group.latest = rep.captureTime.parsed;
        group.wholeSeconds = group.wholeSeconds || isWholeSeconds(rep);
    }
    if (stop()) return {};

    std::vector<GroupRecord> records;
    records.reserve(groups.size());
    // Each asset belongs to one shot and each shot to one group, so every slot is filled below.
    std::vector<platform::Uuid> assigned(assets.size());
    int undated = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        GroupRecord record;
        record.id = platform::Uuid::random();
        std::vector<std::size_t> positions;
        bool dated = false;
        for (const std::size_t k : groups[g].shots) {
            positions.insert(positions.end(), shots[k].positions.begin(), shots[k].positions.end());
            dated = dated || isDated(representative(shots[k]));
        }
        // Puts the members in asset-list order, which can differ from the time order of the shots.
        std::sort(positions.begin(), positions.end());
        for (const std::size_t p : positions) {
            record.assetIDs.push_back(assets[p].id);
            assigned[p] = record.id;
        }
        // A dated group is numbered by its place among all groups, undated ones by a counter of
        // their own: two dated groups and then an undated one get the numbers 1, 2 and 1.
        record.title = dated ? "候補 " + std::to_string(g + 1) : "撮影日時不明 " + std::to_string(++undated);
        records.push_back(std::move(record));
    }
    for (std::size_t i = 0; i < assets.size(); ++i) assets[i].groupID = assigned[i];
    return records;
}

}  // namespace selvarin
