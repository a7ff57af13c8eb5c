// A board tile's picture as its load makes it, off the main thread: the
// photo's small picture (the shared image cache's tile source) scaled on the
// worker to the pixels the tile draws it in, so that the main thread only
// copies it; and, for a tile that comes back into view, the picture it showed
// before, taken again only when the file is still in the state that picture
// was made from (its byte size, time and identity, read on the worker), so a
// tile never shows a picture of an earlier state of its file.
//
// Each tile holds one `OverviewTilePicture`, shared with the jobs of its
// loads: the main thread sets what the next load is to fit and what it may
// take again, the job reads them when it runs and leaves what it made. Safe
// for concurrent use.
#pragma once

#include "imaging/Image.h"
#include "workspace/board/OverviewImageLoader.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace selvarin {

// A picture made for a tile and what it was made from.
struct OverviewTileShot {
    imaging::SharedImage image;
    // The file's state the picture shows; empty when it is not known (the
    // file changed while it was read, or could not be looked at): such a
    // picture is never taken again.
    std::string state;
    int fitWidth = 0, fitHeight = 0;  // the box, in pixels, it was scaled to fit
};

class OverviewTilePicture {
public:
    using FileState = OverviewImageLoader::FileState;

    // The box in pixels the next load's picture is scaled to fit (0 × 0: left as read).
    void setFit(int width, int height);
    // What the next load may take again instead of reading the photo; none: read it.
    void setRemembered(std::optional<OverviewTileShot> shot);
    // What the last load to finish made (its picture, state and box); none before.
    std::optional<OverviewTileShot> landed() const;

    // The preview function of the tile's loader: on the worker, the
    // remembered picture when the file's state and the box are still its
    // own, else `source`'s picture scaled to fit the box; the file's state is
    // read before and after, and the picture is kept as `landed()` with the
    // state only when both agree.
    static OverviewImageLoader::Preview preview(std::shared_ptr<OverviewTilePicture> picture,
                                                OverviewImageLoader::Preview source, FileState state);

    // The first-look function of the tile's loader: on the worker, the
    // remembered picture as preview() takes it (the tile's own picture),
    // else `source`'s look scaled to fit the box: its own picture kept as
    // preview() keeps it, a smaller one (the file's EXIF thumbnail) not kept.
    static OverviewImageLoader::First first(std::shared_ptr<OverviewTilePicture> picture,
                                            OverviewImageLoader::First source, FileState state);

private:
    // The remembered picture when the file's state (`before`) and the box are still its own, kept as landed.
    imaging::SharedImage takeRemembered(const std::optional<std::string>& before);
    // `read` scaled to fit the box of the next load; null when cancelled meanwhile.
    imaging::SharedImage fit(const imaging::SharedImage& read, const OverviewImageLoader::Cancelled& cancelled) const;
    // `image` kept as landed, with the file's state when it did not change since `before`.
    void keep(const imaging::SharedImage& image, const std::filesystem::path& url, int maxPixel,
              const std::optional<std::string>& before, const FileState& state);
    imaging::SharedImage make(const std::filesystem::path& url, int maxPixel,
                              const OverviewImageLoader::Cancelled& cancelled,
                              const OverviewImageLoader::Preview& source, const FileState& state);

    mutable std::mutex lock_;
    int fitWidth_ = 0, fitHeight_ = 0;
    std::optional<OverviewTileShot> remembered_;
    std::optional<OverviewTileShot> landed_;
};

}  // namespace selvarin
