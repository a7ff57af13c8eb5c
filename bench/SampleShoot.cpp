/*
 * Writes a made-up photo shoot to disk, with some files damaged on purpose, and reports which
 * paths are readable. All shots are planned first on one thread from a fixed seed, so the names,
 * times and damage don't depend on how many threads write them. The workers then take shots by a
 * shared index and append to one result under a mutex. Sorting at the end removes the effect of
 * thread timing, and listSampleShoot sorts the same way when it rebuilds the lists from an
 * existing folder.
 */
#include "SampleShoot.h"

#include "support/PhotoFixtures.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace selvarin::bench {
namespace {

using fixtures::PhotoFixtureOptions;

struct Body {
    const char* model;
    const char* serial;
    const char* prefix;
    bool raw;   // writes RAW+JPEG pairs
};

// Shots keep pointers into this array, which lives as long as the program. The prefixes differ, so
// the two bodies can't produce the same file name.
constexpr Body kBodies[2] = {{"ILCE-7M3", "4012345", "DSC0", true}, {"ILCE-9", "5023456", "_DSC", false}};

enum class Damage { none, truncatedJpeg, emptyRaw, noiseJpeg };

// One planned exposure, which may become a JPEG, a raw file or both. The index also decides the
// damage and seeds the noise.
struct Shot {
    int index = 0;
    const Body* body = nullptr;
    std::string name;   // without extension
    PhotoFixtureOptions photo;
    Damage damage = Damage::none;
};

std::string twoDigits(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Capture times in bursts: 3-6 frames 0.1-0.25 s apart (or single frames, as
// the options ask), bursts 4-90 s apart.
std::vector<Shot> planShots(const SampleShootOptions& options) {
    // Every random choice in the plan draws from this one generator in sequence, so adding,
    // removing or moving a draw changes all the shots after it.
    std::mt19937 rng(20240615);
    std::vector<Shot> shots;
    long long millis = 10LL * 3600 * 1000;   // 10:00:00.000
    int counters[2] = {1000, 5000};
    std::uint32_t scene = 1;
    while (static_cast<int>(shots.size()) < options.shots) {
        // One draw in four picks the second body, and the whole burst stays with it.
        const Body& body = kBodies[std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? 1 : 0];
        const int burst = std::uniform_int_distribution<int>(3, 6)(rng);
        // Testing for above zero first avoids a modulo by zero and lets 0 turn single frames off.
        // A value of 3 makes scenes 3, 6, 9 and so on single.
        const bool single = options.singleSceneEvery > 0 && scene % static_cast<std::uint32_t>(options.singleSceneEvery) == 0;
        const int frames = single ? 1 : burst;
        const int orientation = std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? 6 : 1;
        // The second condition cuts the last burst short, so the plan has exactly the number of
        // shots asked for.
        for (int f = 0; f < frames && static_cast<int>(shots.size()) < options.shots; ++f) {
            Shot shot;
            shot.index = static_cast<int>(shots.size());
            shot.body = &body;
            // Each body counts its own frames: the first one's names run DSC01000, DSC01001, the
            // second's _DSC5000, _DSC5001.
            const int counter = counters[&body == &kBodies[0] ? 0 : 1]++;
            shot.name = std::string(body.prefix) + std::to_string(counter);
            PhotoFixtureOptions& s = shot.photo;
            s.width = options.width;
            s.height = options.height;
            s.pattern = fixtures::FixturePattern::photographic;
            // Frames of a burst share the scene as their seed and differ by frame number.
            s.seed = scene;
            s.frame = f;
            s.orientation = orientation;
            s.uprightScene = true;
            // Whole seconds go into the date text and the rest into the sub-second field: 36000150
            // ms gives 10:00:00 and "150".
            const long long secs = millis / 1000;
            s.dateTimeOriginal = "2024:06:15 " + twoDigits(static_cast<int>(secs / 3600 % 24)) + ":" +
                                 twoDigits(static_cast<int>(secs / 60 % 60)) + ":" + twoDigits(static_cast<int>(secs % 60));
            s.dateTimeDigitized = s.dateTimeOriginal;
            s.dateTime = s.dateTimeOriginal;
            char sub[8];
            // The leading zeros matter because the field is read as a decimal fraction: 7 ms must
            // be "007", as "7" would mean 0.7 s.
            std::snprintf(sub, sizeof sub, "%03d", static_cast<int>(millis % 1000));
            s.subSecTimeOriginal = sub;
            s.offsetTimeOriginal = "+09:00";
            s.make = "SONY";
            s.model = body.model;
            s.bodySerialNumber = body.serial;
            s.jpegQuality = 92;
            s.rawPixels = options.rawPixels;
            shots.push_back(shot);
            millis += std::uniform_int_distribution<int>(100, 250)(rng);
        }
        // Comes on top of the step already added after the burst's last frame, so the next burst
        // starts 4.1 to 90.25 s after that frame.
        millis += std::uniform_int_distribution<int>(4000, 90000)(rng);
        ++scene;
    }
    // A few damaged files, as a card pulled too early or a copy gone wrong leaves them.
    const Damage cycle[3] = {Damage::truncatedJpeg, Damage::emptyRaw, Damage::noiseJpeg};
    int k = 0;
    for (auto& shot : shots)
        if (shot.index % 8 == 7) shot.damage = cycle[k++ % 3];
    // Shoots of four to seven shots never reach index 7, so their last shot is damaged instead.
    // Smaller ones stay whole.
    if (options.shots >= 4 && k == 0) shots.back().damage = Damage::truncatedJpeg;
    return shots;
}

// Writes the files of one shot and gathers their paths in local lists. The lock is taken only to
// append them, so the slow encoding runs in parallel, and a shot that throws adds nothing to the
// result.
void writeShot(const std::filesystem::path& folder, const Shot& shot, SampleShootResult& result, std::mutex& lock) {
    const auto jpeg = folder / (shot.name + ".JPG");
    const auto raw = folder / (shot.name + ".ARW");
    std::vector<std::filesystem::path> jpegs, raws, bad;
    switch (shot.damage) {
    case Damage::none:
        fixtures::writeJpegFixture(jpeg, shot.photo);
        jpegs.push_back(jpeg);
        if (shot.body->raw) {
            fixtures::writeArwFixture(raw, shot.photo);
            raws.push_back(raw);
        }
        break;
    case Damage::truncatedJpeg: {
        auto bytes = fixtures::jpegFixtureBytes(shot.photo);
        // Keeps the first third of a valid JPEG. No raw file is written beside it, even for a body
        // that shoots pairs.
        bytes.resize(bytes.size() / 3);
        fixtures::writeFileBytes(jpeg, bytes);
        bad.push_back(jpeg);
        break;
    }
    // The JPEG stays readable and only the raw file is bad. It is written for either body,
    // including the one that otherwise has no raw files.
    case Damage::emptyRaw:
        fixtures::writeJpegFixture(jpeg, shot.photo);
        jpegs.push_back(jpeg);
        fixtures::writeFileBytes(raw, {});
        bad.push_back(raw);
        break;
    case Damage::noiseJpeg: {
        // Seeding by index gives a shot the same noise whichever thread writes it.
        std::mt19937 rng(static_cast<unsigned>(shot.index));
        std::vector<std::uint8_t> noise(200000);
        for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
        fixtures::writeFileBytes(jpeg, noise);
        bad.push_back(jpeg);
        break;
    }
    }
    std::lock_guard guard(lock);
    result.jpegs.insert(result.jpegs.end(), jpegs.begin(), jpegs.end());
    result.raws.insert(result.raws.end(), raws.begin(), raws.end());
    result.unreadable.insert(result.unreadable.end(), bad.begin(), bad.end());
}

void sortResult(SampleShootResult& r) {
    std::sort(r.jpegs.begin(), r.jpegs.end());
    std::sort(r.raws.begin(), r.raws.end());
    std::sort(r.unreadable.begin(), r.unreadable.end());
}

}  // namespace

SampleShootResult makeSampleShoot(const std::filesystem::path& folder, const SampleShootOptions& options) {
    if (options.shots < 1) throw std::invalid_argument("a shoot needs at least one shot");
    std::filesystem::create_directories(folder);
    const auto shots = planShots(options);
    SampleShootResult result;
    std::mutex lock;
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::vector<std::thread> workers;
    for (int t = 0; t < std::max(1, options.threads); ++t)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < shots.size();) {
                try {
                    writeShot(folder, shots[i], result, lock);
                } catch (...) {
                    std::lock_guard guard(lock);
                    // An exception leaving a thread would end the process, so the first one is
                    // kept and rethrown after the join. The workers carry on with the remaining
                    // shots meanwhile.
                    if (!failure) failure = std::current_exception();
                }
            }
        });
    for (auto& w : workers) w.join();
    if (failure) std::rethrow_exception(failure);
    sortResult(result);
    return result;
}

// Looks only at the folder itself, not below it, and matches the upper-case extensions that
// writeShot uses. A file that readable rejects goes to unreadable whatever its extension.
SampleShootResult listSampleShoot(const std::filesystem::path& folder,
                                  const std::function<bool(const std::filesystem::path&)>& readable) {
    SampleShootResult result;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const auto ext = entry.path().extension().string();
        if (ext != ".JPG" && ext != ".ARW") continue;
        if (!readable(entry.path())) result.unreadable.push_back(entry.path());
        else if (ext == ".JPG") result.jpegs.push_back(entry.path());
        else result.raws.push_back(entry.path());
    }
    sortResult(result);
    return result;
}

}  // namespace selvarin::bench
