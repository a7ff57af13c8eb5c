/*
 * Prepares the input of the keep-copy benchmarks: RAW+JPEG pairs on disk, a project record that
 * marks them kept, and the shell command to compare with. The photos are listed from an earlier
 * run or generated, paired by name, topped up with copies when pairs are short, then listed and
 * paired again to fill the record. The photos stay on disk between runs, while the record and its
 * random IDs are made anew on each call.
 */
#include "KeptShoot.h"

#include "SampleShoot.h"

#include <linux/magic.h>
#include <sys/statfs.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <utility>

namespace selvarin::bench {

namespace fs = std::filesystem;

fs::path benchBase() {
    fs::path base = std::getenv("SELVARIN_BENCH_DIR") ? fs::path(std::getenv("SELVARIN_BENCH_DIR"))
                                                      : fs::temp_directory_path();
    struct statfs info {};
    // When statfs fails, as for a folder that does not exist yet, the base stays as chosen.
    if (::statfs(base.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC) base = fs::current_path();
    return base;
}

namespace {

// Matches files by name without extension, in the order of the RAW list. A RAW with no JPEG or
// with zero bytes is dropped, as is a JPEG without a RAW.
std::vector<std::pair<fs::path, fs::path>> pairsOf(const SampleShootResult& made) {
    std::map<std::string, fs::path> jpegs;
    for (const auto& jpeg : made.jpegs) jpegs[jpeg.stem().string()] = jpeg;
    std::vector<std::pair<fs::path, fs::path>> out;
    for (const auto& raw : made.raws) {
        const auto jpeg = jpegs.find(raw.stem().string());
        if (jpeg != jpegs.end() && fs::file_size(raw) > 0) out.emplace_back(raw, jpeg->second);
    }
    return out;
}

}  // namespace

KeptShoot keptRawJpegShoot(int shots) {
    KeptShoot out;
    out.root = benchBase() / "selvarin-keepcopy-bench" / "撮影";
    out.project = ProjectRecord::makeNew(out.root.string(), platform::Date::now());
    out.project.revision = 1;
    const fs::path photos = out.root / out.project.allDataRelativePath;
    const auto all = [](const fs::path&) { return true; };
    SampleShootResult shoot;
    if (fs::exists(photos)) shoot = listSampleShoot(photos, all);
    if (shoot.raws.empty()) {
        SampleShootOptions options;
        options.shots = shots * 3 / 2;
        options.rawPixels = false;  // previews only: the files are the size of a camera's JPEGs
        shoot = makeSampleShoot(photos, options);
    }
    // The generated shoot has JPEG-only bodies and damaged files: the pairs
    // are topped up with copies of its first pairs under new names.
    const auto pairs = pairsOf(shoot);
    // With 150 pairs and 200 shots, i runs from 0 to 49 and copies 50 pairs. Each pair is copied
    // at most once, so this can no more than double them. Both files get the same prefix, so their
    // stems still match.
    for (std::size_t i = 0; pairs.size() + i < static_cast<std::size_t>(shots) && i < pairs.size(); ++i) {
        for (const auto& file : {pairs[i].first, pairs[i].second})
            fs::copy_file(file, photos / ("B" + file.filename().string()), fs::copy_options::skip_existing);
    }
    int taken = 0;
    // Listed again so that the copies just made are counted.
    for (const auto& [raw, jpeg] : pairsOf(listSampleShoot(photos, all))) {
        if (taken == shots) break;
        // One ID for both files makes them a single shot.
        const platform::Uuid shot = platform::Uuid::random();
        for (const auto& file : {raw, jpeg}) {
            AssetRecord asset;
            asset.id = platform::Uuid::random();
            asset.shotID = shot;
            asset.originalName = file.filename().string();
            asset.originalRelativePath = out.project.allDataRelativePath + "/" + asset.originalName;
            asset.currentRelativePath = asset.originalRelativePath;
            asset.ext = file.extension().string().substr(1);
            asset.byteSize = static_cast<std::int64_t>(fs::file_size(file));
            asset.review = ReviewState::keep;
            out.project.assets.push_back(asset);
            out.files.push_back(file);
            out.bytes += asset.byteSize;
        }
        ++taken;
    }
    if (taken < shots) throw std::runtime_error("the sample shoot has too few RAW+JPEG pairs");
    return out;
}

// The destination must already exist, and file names must differ, since all copies land in one
// folder. The steps are joined with &&, so a failed one skips the rest and fails the command.
std::string copyCommand(const std::vector<fs::path>& files, const fs::path& destination, bool sync) {
    std::string cp = "cp";
    std::string copies;
    for (const auto& file : files) {
        cp += " '" + file.string() + "'";
        copies += " '" + (destination / file.filename()).string() + "'";
    }
    cp += " '" + destination.string() + "/'";
    const std::string synced = sync ? " && sync '" + destination.string() + "'" + copies : "";
    return cp + synced + " && sha256sum" + copies + " > /dev/null";
}

}  // namespace selvarin::bench
