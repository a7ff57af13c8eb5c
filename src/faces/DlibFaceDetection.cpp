/*
 * Finds the faces of a photo file and caches them under a text made from its path, size and
 * modification time. `detect` opens the file inside its covering folder, fingerprints the open
 * descriptor, then answers from the cache or decodes and analyses. `analyse` takes a picture
 * directly and bypasses the cache; both end in `analyseLocked`, which needs `lock_` held.
 * `pageKey` builds the same kind of fingerprint from the path's attributes alone, so it decodes
 * nothing.
 */
#include "faces/DlibFaceDetection.h"

#include "faces/FacePageKey.h"
#include "imaging/ImageError.h"
#include "imaging/PreviewDecoder.h"
#include "platform/DescriptorFiles.h"
#include "platform/UniqueFd.h"
#include "storage/files/PathText.h"


#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>

namespace selvarin {
namespace {

// The shortest text that reads back as the same double: 5 gives "5" and so "5.0", while 1700000000
// gives "1.7e+09" and stays so. The buffer holds any double's shortest form, so the result's error
// code is not looked at.
std::string doubleText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // Written as a floating-point number even when whole.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Opens the photo file `target` (standardized, below `root`) for reading,
// one folder at a time from `root` without following a link. Throws
// FaceDetectionFailure::unreadable for a link, a missing file or anything
// but a regular file.
UniqueFd openWithoutLinks(platform::FileSystem& files, const std::string& root, const std::string& target) {
    if (!pathtext::strictlyBelow(root, target)) throw FaceDetectionFailure::unreadable();
    // Skips the root and its slash: below "/photos" the cut is at 8, leaving "a/b.jpg" of
    // "/photos/a/b.jpg". The root "/" is its own slash, hence 1.
    const std::size_t skip = root == "/" ? 1 : root.size() + 1;
    const std::vector<std::string> parts = pathtext::components(std::string_view(target).substr(skip));
    if (parts.empty()) throw FaceDetectionFailure::unreadable();
    try {
        UniqueFd folder(files.open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid()) throw FaceDetectionFailure::unreadable();
        // O_NOFOLLOW guards only a path's last component, so each folder is opened by itself,
        // relative to the one before. The last part is left for the file's own open.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            folder = platform::openChildDirectory(files, folder.get(), parts[i], false);
        // Non-blocking, so that a FIFO put in the photo's place cannot hold the open.
        UniqueFd file(
            files.openat(folder.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.valid()) throw FaceDetectionFailure::unreadable();
        struct stat status {};
        if (files.fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) throw FaceDetectionFailure::unreadable();
        return file;
    } catch (const FaceDetectionFailure&) {
        throw;
    } catch (const std::exception&) {
        throw FaceDetectionFailure::unreadable();  // a link or a file on the folder walk
    }
}

std::string fingerprintText(const std::string& path, const struct stat& status) {
    const double modified =
        static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    return path + "|" + std::to_string(status.st_size) + "|" + doubleText(modified);
}

}  // namespace

DlibFaceDetection::DlibFaceDetection(Services services) : services_(std::move(services)) {
    // The checks read the member, as the parameter has been moved from, and come before the engine
    // is asked for.
    if (!services_.access) throw std::invalid_argument("DlibFaceDetection needs folder access");
    if (!services_.files) throw std::invalid_argument("DlibFaceDetection needs a file system");
    engine_ = FaceEngine::shared(services_.model);
}

DlibFaceDetection::~DlibFaceDetection() = default;

std::string DlibFaceDetection::engineIdentity() const { return engine_->identity(); }

std::size_t DlibFaceDetection::analysisCount() const {
    // The lock of the detections, so this waits while one is running.
    std::lock_guard guard(lock_);
    return analyses_;
}

std::string DlibFaceDetection::fileFingerprint(const std::filesystem::path& url) const {
    const std::string path = pathtext::standardized(url);
    struct stat status {};
    // A link gives its own attributes, not its target's. A failed read still gives a text, so a
    // page with a missing photo has a key.
    if (services_.files->fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return path + "|-1|-1.0";
    return fingerprintText(path, status);
}

std::string DlibFaceDetection::pageKey(const std::optional<platform::Uuid>& group,
                                       const std::optional<platform::Uuid>& reference,
                                       const std::vector<PagePhoto>& photos) const {
    std::vector<FacePagePhoto> entries;
    entries.reserve(photos.size());
    for (const auto& photo : photos) entries.push_back({photo.assetID, fileFingerprint(photo.url)});
    return facePageKey(group, reference, entries, engineIdentity());
}

std::vector<DetectedFace> DlibFaceDetection::detect(const std::filesystem::path& url) {
    // Throws AccessFailure (or the path check's error) when no open folder covers the file.
    const std::shared_ptr<const ResourceContext> context = services_.access->context(url, false);
    const std::string root = pathtext::standardized(context->root());
    const std::string target = pathtext::standardized(url);
    const UniqueFd file = openWithoutLinks(*services_.files, root, target);
    struct stat status {};
    if (services_.files->fstat(file.get(), &status) != 0) throw FaceDetectionFailure::unreadable();
    // The file's fingerprint, read on the descriptor that is decoded.
    const std::string key = fingerprintText(target, status);

    // Taken only after the file is open, then held through decoding and analysis: a second call
    // for the same file waits and finds the first one's result.
    std::lock_guard guard(lock_);
    if (const auto hit = cache_.find(key); hit != cache_.end()) {
        // Splicing moves the list node without invalidating its iterator, so the stored position
        // stays good.
        recent_.splice(recent_.begin(), recent_, hit->second.position);
        return hit->second.faces;
    }
    imaging::DecodedPreview preview;
    try {
        // The decoders open the descriptor's own file again, never the path.
        preview = imaging::decodePreview("/proc/self/fd/" + std::to_string(file.get()), kPreviewSize, url);
    } catch (const std::exception&) {
        throw FaceDetectionFailure::unreadable();
    }
    if (preview.image.empty()) throw FaceDetectionFailure::unreadable();
    std::vector<DetectedFace> faces = analyseLocked(preview.image);

    // The lookup missed under this same lock, so the key is not in the list yet. It goes to the
    // front first because the cache entry keeps that position; the 101st file then pushes out the
    // key at the back, never the new one.
    recent_.push_front(key);
    cache_[key] = Cached{faces, recent_.begin()};
    while (cache_.size() > kCachedFiles) {
        cache_.erase(recent_.back());
        recent_.pop_back();
    }
    return faces;
}

std::vector<DetectedFace> DlibFaceDetection::analyse(const imaging::Image& upright) {
    std::lock_guard guard(lock_);
    return analyseLocked(upright);
}

std::vector<DetectedFace> DlibFaceDetection::analyseLocked(const imaging::Image& upright) {
    if (upright.empty()) return {};
    // Done once per instance, and before the count, so an analysis whose model fails to load with
    // an exception is not counted.
    if (!keepingModel_) keepingModel_ = engine_->keepLoaded();
    ++analyses_;
    std::vector<DetectedFace> faces;
    for (const FaceObservation& observation : engine_->findFaces(upright)) {
        DetectedFace face;
        face.bounds = observation.bounds;
        // Each eye's mean point, in the picture: the person's left eye first,
        // then the right, ordered by x.
        std::vector<NormalizedPoint> eyes;
        for (const auto* region : {&observation.landmarks.leftEye, &observation.landmarks.rightEye}) {
            // An eye without points is left out; its mean of 0 would otherwise put it on the
            // corner of the face's box.
            if (region->empty()) continue;
            double x = 0, y = 0;
            for (const NormalizedPoint& p : *region) {
                x += p.x / static_cast<double>(region->size());
                y += p.y / static_cast<double>(region->size());
            }
            // Landmarks are fractions of the face's box: with the box at x 0.4 and 0.2 wide, a
            // mean of 0.25 lies at 0.45 of the picture.
            eyes.push_back({face.bounds.x + x * face.bounds.width, face.bounds.y + y * face.bounds.height});
        }
        std::stable_sort(eyes.begin(), eyes.end(),
                         [](const NormalizedPoint& a, const NormalizedPoint& b) { return a.x < b.x; });
        // With only one eye found, the eye fields keep their defaults.
        if (eyes.size() == 2) {
            face.imageLeftEye = eyes[0];
            face.imageRightEye = eyes[1];
            face.eyes = NormalizedPoint{(eyes[0].x + eyes[1].x) / 2, (eyes[0].y + eyes[1].y) / 2};
        }
        faces.push_back(face);
    }
    FaceDetection::order(faces);
    return faces;
}

}  // namespace selvarin
