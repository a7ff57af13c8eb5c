// The readability check: every photo decoded once as a 96-pixel preview,
// which also gives its visual scene signature.
#include "project/ProjectScanner.h"

namespace selvarin {

std::vector<ScanPreview> ProjectScanner::imageReadability(const std::vector<std::filesystem::path>& files,
                                                          ScanImageSource& images, ScanWorkers& workers,
                                                          const ProjectScanCancellation* cancellation) {
    std::vector<ScanPreview> values(files.size());
    const auto stop = [cancellation] { return ProjectScanCancellation::isCancelled(cancellation); };
    workers.forEach(files.size(), stop, [&](std::size_t i) {
        ScanPreview result;
        {
            // The preview lives only until its signature is made.
            const std::optional<imaging::Image> image = images.preview(files[i], kPreviewPixels, stop);
            if (image) {
                result.readable = true;
                result.scene = VisualSceneSignature::make(*image);
            }
        }
        // Each position is written by the one task that took it.
        values[i] = std::move(result);
    });
    return values;
}

}  // namespace selvarin
