/*
 * Sets up a temporary project folder with fixture photos and matching records, and supplies the
 * services an output run needs. The constructor makes the root, opens access to it and creates the
 * project; addShot then writes files and appends records to that project. services hands out
 * pointers into the rig, while originals and temporaries inspect the disk so that a test can
 * compare its state before and after a run.
 */
#include "output/ShootRig.h"

namespace selvarin::testing {

// The data folder is created last because its relative path comes from the project record, which
// in turn needs the root.
ShootRig::ShootRig(TempMedium medium) : folder(medium) {
    std::filesystem::create_directories(root);
    access->addRoot(root);
    project = ProjectRecord::makeNew(root.string(), platform::Date::fromSecondsSince1970(1714555800));
    project.revision = 3;
    std::filesystem::create_directories(root / project.allDataRelativePath);
}

ShootRig::~ShootRig() = default;

// The result borrows the rig's members and its callbacks capture this, so the rig must outlive
// whatever uses it. Time is read from clock at each call, so a change to clock takes effect at
// once.
OutputServices ShootRig::services() {
    OutputServices out;
    out.files = &files;
    out.access = access.get();
    out.locations = locations.get();
    out.now = [this] { return clock; };
    out.availableSpace = [this](const std::filesystem::path& at) -> std::optional<std::uint64_t> {
        if (freeSpace) return freeSpace;
        struct statvfs info {};
        // A failed query gives no value, which is distinct from a disk with zero bytes free.
        if (::statvfs(at.c_str(), &info) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    };
    return out;
}

platform::Uuid ShootRig::addShot(const ShotToWrite& wanted) {
    const platform::Uuid shot = platform::Uuid::random();
    const std::string base = project.allDataRelativePath + (wanted.folder.empty() ? "" : "/" + wanted.folder);
    std::filesystem::create_directories(root / base);
    fixtures::PhotoFixtureOptions photo;
    // Set once before either file is written, so the RAW and JPEG of a shot share a seed. Starting
    // from an empty project, a first shot with both files gets 7 and the next gets 9.
    photo.seed = static_cast<std::uint32_t>(project.assets.size() + 7);
    photo.dateTimeOriginal = wanted.capture;
    photo.bodySerialNumber = wanted.serial;
    const auto add = [&](const std::string& ext, ReviewState review) {
        AssetRecord asset;
        asset.id = platform::Uuid::random();
        asset.shotID = shot;
        asset.originalName = wanted.stem + "." + ext;
        asset.originalRelativePath = base + "/" + asset.originalName;
        asset.currentRelativePath = asset.originalRelativePath;
        asset.ext = ext;
        const auto path = root / asset.currentRelativePath;
        if (ext == "ARW") fixtures::writeArwFixture(path, photo);
        else fixtures::writeJpegFixture(path, photo);
        // Read back from the disk, so the fixture must be written first.
        asset.byteSize = static_cast<std::int64_t>(std::filesystem::file_size(path));
        asset.captureTime.raw = wanted.capture;
        if (wanted.capture) asset.captureTime.parsed = parseCapture(*wanted.capture);
        asset.cameraModel = "ILCE-7M3";
        asset.cameraSerial = wanted.serial;
        asset.review = review;
        project.assets.push_back(asset);
    };
    if (wanted.raw) add("ARW", wanted.rawReview);
    if (wanted.jpeg) add("JPG", wanted.jpegReview);
    // No record is added for the sidecar; only its stem and folder link it to the photos.
    if (wanted.sidecar) {
        std::ofstream(root / base / (wanted.stem + ".xmp")) << "<x:xmpmeta>" << wanted.stem << "</x:xmpmeta>";
    }
    return shot;
}

// Maps full path to content hash, so comparing two results reveals changed, missing and added
// files alike.
std::map<std::string, std::string> ShootRig::originals() {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / project.allDataRelativePath))
        if (entry.is_regular_file()) out[entry.path().string()] = sha256Hex(fileBytes(entry.path()));
    return out;
}

std::vector<std::filesystem::path> ShootRig::temporaries() {
    std::vector<std::filesystem::path> out;
    for (const auto& base : {root, folder.path() / "support"}) {
        // The support folder may not exist yet, and the directory iterator would throw on a
        // missing path.
        if (!std::filesystem::exists(base)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".selvarin-copy-") || name.starts_with(".selvarin-record-"))
                out.push_back(entry.path());
        }
    }
    return out;
}

// Replaces separators by position: "2024:05:01 10:00:00" becomes "2024-05-01T10:00:00Z". Text that
// cannot be parsed yields a default Date rather than an error.
platform::Date ShootRig::parseCapture(const std::string& raw) {
    // "YYYY:MM:DD HH:MM:SS" read as UTC: "YYYY-MM-DDTHH:MM:SSZ".
    std::string iso = raw.substr(0, 19);
    iso[4] = '-';
    iso[7] = '-';
    iso[10] = 'T';
    const auto parsed = platform::parseIso8601(iso + "Z");
    return parsed ? *parsed : platform::Date();
}

}  // namespace selvarin::testing
