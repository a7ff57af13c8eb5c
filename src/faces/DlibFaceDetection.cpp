#include "faces/DlibFaceDetection.h"

#include "faces/FacePageKey.h"
#include "imaging/ImageError.h"
#include "imaging/PreviewDecoder.h"
#include "platform/DescriptorFiles.h"
#include "platform/Sha256.h"
#include "platform/UniqueFd.h"
#include "storage/files/PathText.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms.h>
#include <dlib/revision.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <map>
#include <stdexcept>

namespace selvarin {
namespace {

using Landmarks = dlib::shape_predictor;

// The landmark points of each eye in the 68-point layout.
constexpr std::array<int, 2> kEyeRegions[] = {{36, 41}, {42, 47}};

// One loaded model per file, shared by the detectors that use it while any
// of them lives: the shape predictor is only read once loaded.
std::shared_ptr<const Landmarks> sharedLandmarks(const std::filesystem::path& model) {
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<const Landmarks>> loaded;
    std::lock_guard guard(lock);
    auto& entry = loaded[model.string()];
    if (auto alive = entry.lock()) return alive;
    auto fresh = std::make_shared<Landmarks>();
    dlib::deserialize(model.string()) >> *fresh;
    entry = fresh;
    return fresh;
}

std::string engineText(const std::filesystem::path& model) {
    std::string digest;
    try {
        digest = platform::sha256HexOfFile(model);
    } catch (...) {
        digest = "unreadable";  // the analysis then fails when it loads the model
    }
    return "dlib " + std::to_string(DLIB_MAJOR_VERSION) + "." + std::to_string(DLIB_MINOR_VERSION) + "." +
           std::to_string(DLIB_PATCH_VERSION) + " / " + digest;
}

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
    const std::size_t skip = root == "/" ? 1 : root.size() + 1;
    const std::vector<std::string> parts = pathtext::components(std::string_view(target).substr(skip));
    if (parts.empty()) throw FaceDetectionFailure::unreadable();
    try {
        UniqueFd folder(files.open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid()) throw FaceDetectionFailure::unreadable();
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

dlib::array2d<unsigned char> grey(const imaging::Image& image) {
    dlib::array2d<unsigned char> out(image.height(), image.width());
    const int channels = image.channels();
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* row = image.row(y);
        for (int x = 0; x < image.width(); ++x) {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * channels;
            out[y][x] = static_cast<unsigned char>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
        }
    }
    return out;
}

}  // namespace

struct DlibFaceDetection::Engine {
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    std::shared_ptr<const Landmarks> landmarks;
};

DlibFaceDetection::DlibFaceDetection(Services services) : services_(std::move(services)) {
    if (!services_.access) throw std::invalid_argument("DlibFaceDetection needs folder access");
    if (!services_.files) throw std::invalid_argument("DlibFaceDetection needs a file system");
    identity_ = std::async(std::launch::async, engineText, services_.model).share();
}

DlibFaceDetection::~DlibFaceDetection() {
    if (identity_.valid()) identity_.wait();
}

std::string DlibFaceDetection::engineIdentity() const { return identity_.get(); }

std::size_t DlibFaceDetection::analysisCount() const {
    std::lock_guard guard(lock_);
    return analyses_;
}

std::string DlibFaceDetection::fileFingerprint(const std::filesystem::path& url) const {
    const std::string path = pathtext::standardized(url);
    struct stat status {};
    if (services_.files->fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return path + "|-1|-1.0";
    const double modified =
        static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    return path + "|" + std::to_string(status.st_size) + "|" + doubleText(modified);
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
    const std::string key = target + "|" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + "|" +
                            std::to_string(status.st_size) + "|" + std::to_string(status.st_mtim.tv_sec) + "." +
                            std::to_string(status.st_mtim.tv_nsec);

    std::lock_guard guard(lock_);
    if (const auto hit = cache_.find(key); hit != cache_.end()) {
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
    try {
        if (!engine_) {
            auto engine = std::make_unique<Engine>();
            engine->landmarks = sharedLandmarks(services_.model);
            engine_ = std::move(engine);
        }
        ++analyses_;
        dlib::array2d<unsigned char> image = grey(upright);
        // Normalized coordinates do not depend on the scale analysed at.
        if (std::max(upright.width(), upright.height()) < kUpsampleBelow) dlib::pyramid_up(image);
        const double width = static_cast<double>(image.nc());
        const double height = static_cast<double>(image.nr());
        const std::vector<dlib::rectangle> found = engine_->detector(image, kMinimumScore);

        std::vector<DetectedFace> faces;
        faces.reserve(found.size());
        for (const dlib::rectangle& rect : found) {
            DetectedFace face;
            const double left = std::clamp(static_cast<double>(rect.left()), 0.0, width);
            const double top = std::clamp(static_cast<double>(rect.top()), 0.0, height);
            const double right = std::clamp(static_cast<double>(rect.right() + 1), 0.0, width);
            const double bottom = std::clamp(static_cast<double>(rect.bottom() + 1), 0.0, height);
            // The loupe's normalized coordinates run upwards from the lower left; the image's rows run down.
            face.bounds = {left / width, 1 - bottom / height, (right - left) / width, (bottom - top) / height};

            const dlib::full_object_detection shape = (*engine_->landmarks)(image, rect);
            std::vector<NormalizedPoint> eyes;
            for (const auto& region : kEyeRegions) {
                if (shape.num_parts() <= static_cast<unsigned long>(region[1])) break;
                double sx = 0, sy = 0;
                bool inside = true;
                for (int i = region[0]; i <= region[1]; ++i) {
                    const dlib::point p = shape.part(static_cast<unsigned long>(i));
                    if (p == dlib::OBJECT_PART_NOT_PRESENT || p.x() < 0 || p.y() < 0 ||
                        static_cast<double>(p.x()) >= width || static_cast<double>(p.y()) >= height) {
                        inside = false;  // a region cut off by the photo's edge is no eye
                        break;
                    }
                    sx += static_cast<double>(p.x());
                    sy += static_cast<double>(p.y());
                }
                const double n = static_cast<double>(region[1] - region[0] + 1);
                if (inside) eyes.push_back({(sx / n + 0.5) / width, 1 - (sy / n + 0.5) / height});
            }
            if (eyes.size() == 2) {
                const bool firstIsLeft = eyes[0].x <= eyes[1].x;
                const NormalizedPoint leftEye = firstIsLeft ? eyes[0] : eyes[1];
                const NormalizedPoint rightEye = firstIsLeft ? eyes[1] : eyes[0];
                face.imageLeftEye = leftEye;
                face.imageRightEye = rightEye;
                face.eyes = NormalizedPoint{(leftEye.x + rightEye.x) / 2, (leftEye.y + rightEye.y) / 2};
            }
            faces.push_back(face);
        }
        FaceDetection::order(faces);
        return faces;
    } catch (const FaceDetectionFailure&) {
        throw;
    } catch (const std::exception&) {
        throw FaceDetectionFailure::analysis();
    }
}

}  // namespace selvarin
