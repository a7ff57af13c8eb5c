// Previews and full-resolution images of camera-like files, each beside the
// decode a program would otherwise run for the same picture, in this process
// (its bytes read into memory before any timing), interleaved file by file
// in one run (the machine is shared: what loads one loads the other), each
// contender after every other as often (balancedOrder), as medians of wall
// time and of processor time (ours and the in-process decodes: this
// process's, every thread; a tool's: its process's, from wait4). The verdict
// is the processor time's ratio; the wall time's stands beside it.
//
//   96-pixel thumbnail      beside libjpeg-turbo's decode of the file's
//                           embedded thumbnail; `exiftool -b -ThumbnailImage`
//                           and `djpeg -scale 1/8` beside them
//   1400-pixel preview      beside libjpeg-turbo's decode of the embedded
//                           preview, and of the whole JPEG at scale 2/8;
//                           `djpeg` of the same beside them
//   full-resolution arw     beside LibRaw's development of the same file
//                           (camera white balance, AHD, 8 bits, as ours),
//                           both on every core; `dcraw_emu -w -q 3` beside it
//
// The files, written at the start into a temporary folder (SELVARIN_BENCH_
// CAMERA_FILES of each kind, default 3; into SELVARIN_BENCH_CAMERA_FOLDER
// when set, where they are kept and written only when missing), are 6048 × 4024 (24.3 megapixels,
// a Sony A7 III's size) photograph-like pictures, every third from the
// second on a portrait frame stored sideways (EXIF orientation 6):
//   camera JPEGs  quality 92; an EXIF thumbnail (IFD1) of 160 × 120 with the
//                 picture between black bands, and an MPF index whose second
//                 image is a 1616 × 1075 preview (large thumbnail), as Sony
//                 bodies write them
//   plain JPEGs   the same pictures with no embedded picture at all
//   arw           Sony-compressed raw data (8 bits a pixel through the tone
//                 curve, as bodies write it by default), a 1616 × 1075 JPEG
//                 preview in IFD0 and a 160 × 120 letterboxed thumbnail in IFD1
// The embedded pictures are extracted once with exiftool, which so also
// shows it finds them where a camera puts them.
#include "BenchSummary.h"
#include "VipsRun.h"

#include "imaging/ImageDecoder.h"
#include "imaging/PreviewDecoder.h"
#include "imaging/SmallPictureDecoder.h"
#include "support/PhotoFixtures.h"

#include <benchmark/benchmark.h>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>
#include <libraw/libraw.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using fixtures::EmbeddedShape;
using fixtures::PhotoFixtureOptions;

constexpr int kWidth = 6048;
constexpr int kHeight = 4024;
constexpr int kPreviewLongSide = 1616;

using Bytes = std::vector<std::uint8_t>;

struct Kind {
    std::vector<fs::path> files;
    std::vector<fs::path> thumbnails;  // extracted embedded thumbnails, by file
    std::vector<fs::path> previews;    // extracted embedded previews (MPF, IFD0), by file
    // The same in memory, and the files themselves, for the in-process decodes.
    std::vector<Bytes> thumbnailBytes, previewBytes, fileBytes;
};

struct CameraFiles {
    fs::path folder;
    bool kept = false;  // a folder named by SELVARIN_BENCH_CAMERA_FOLDER, left for the next run
    Kind camera, plain, arw;
    bool ready = false;
    ~CameraFiles() {
        std::error_code ignored;
        if (!folder.empty() && !kept) fs::remove_all(folder, ignored);
    }
};

PhotoFixtureOptions picture(int index) {
    PhotoFixtureOptions p;
    p.width = kWidth;
    p.height = kHeight;
    p.pattern = fixtures::FixturePattern::photographic;
    p.seed = static_cast<std::uint32_t>(40 + index);
    p.make = "SONY";
    p.model = "ILCE-7M3";
    p.dateTimeOriginal = "2024:06:15 10:00:0" + std::to_string(index % 10);
    p.jpegQuality = 92;
    p.thumbnailShape = EmbeddedShape::letterboxed;
    p.previewLongSide = kPreviewLongSide;
    p.orientation = index % 3 == 1 ? 6 : 1;
    return p;
}

// The bytes exiftool extracts for `tag`, in a file of their own; empty when it finds none.
fs::path extract(const fs::path& file, const char* tag, const fs::path& out) {
    if (!runTool({"exiftool", "-b", std::string("-") + tag, file.string()}, {}, out.string())) return {};
    std::error_code error;
    return fs::file_size(out, error) > 0 && !error ? out : fs::path{};
}

void readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

Bytes bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void keepBytes(Kind& kind) {
    for (const auto& p : kind.files) kind.fileBytes.push_back(bytesOf(p));
    for (const auto& p : kind.thumbnails) kind.thumbnailBytes.push_back(p.empty() ? Bytes{} : bytesOf(p));
    for (const auto& p : kind.previews) kind.previewBytes.push_back(p.empty() ? Bytes{} : bytesOf(p));
}

const CameraFiles& files() {
    static CameraFiles made = [] {
        CameraFiles f;
        const char* count = std::getenv("SELVARIN_BENCH_CAMERA_FILES");
        const int n = count != nullptr ? std::max(1, std::atoi(count)) : 3;
        // For a profiler run after run: the files kept in a folder of one's choosing, written when missing.
        if (const char* kept = std::getenv("SELVARIN_BENCH_CAMERA_FOLDER"); kept != nullptr && *kept != '\0') {
            f.folder = kept;
            f.kept = true;
            std::error_code error;
            fs::create_directories(f.folder, error);
        } else {
            std::string pattern = (fs::temp_directory_path() / "selvarin-camera-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) std::abort();
            f.folder = pattern;
        }
        std::fprintf(stderr, "%s %d camera JPEGs, %d plain JPEGs and %d Sony-compressed arw of %dx%d in %s\n",
                     f.kept ? "keeping" : "writing", n, n, n, kWidth, kHeight, f.folder.c_str());
        std::vector<std::function<void()>> jobs;
        const auto missing = [&f](const fs::path& path) {
            std::error_code error;
            return !f.kept || !fs::exists(path, error);
        };
        for (int i = 0; i < n; ++i) {
            const std::string stem = "DSC0" + std::to_string(1000 + i);
            f.camera.files.push_back(f.folder / (stem + ".JPG"));
            f.plain.files.push_back(f.folder / (stem + "-plain.JPG"));
            f.arw.files.push_back(f.folder / (stem + ".ARW"));
            if (!missing(f.camera.files.back()) && !missing(f.plain.files.back()) && !missing(f.arw.files.back()))
                continue;
            // Each written under another name first, so that a run stopped half way leaves no half file behind.
            const auto write = [](fs::path path, std::function<void(const fs::path&)> writer) {
                return [path = std::move(path), writer = std::move(writer)] {
                    const fs::path part = path.string() + ".part";
                    writer(part);
                    fs::rename(part, path);
                };
            };
            jobs.push_back(write(f.camera.files.back(), [i](const fs::path& path) {
                PhotoFixtureOptions p = picture(i);
                p.mpfPreviewLongSide = kPreviewLongSide;
                fixtures::writeJpegFixture(path, p);
            }));
            jobs.push_back(write(f.plain.files.back(), [i](const fs::path& path) {
                PhotoFixtureOptions p = picture(i);
                p.embeddedPreview = false;
                fixtures::writeJpegFixture(path, p);
            }));
            jobs.push_back(write(f.arw.files.back(), [i](const fs::path& path) {
                PhotoFixtureOptions p = picture(i);
                p.sonyCompressedRaw = true;
                fixtures::writeArwFixture(path, p);
            }));
        }
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t)
            workers.emplace_back([&] {
                for (std::size_t j; (j = next++) < jobs.size();) jobs[j]();
            });
        for (auto& w : workers) w.join();
        for (int i = 0; i < n; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const fs::path stem = f.folder / ("embedded-" + std::to_string(i));
            f.camera.thumbnails.push_back(extract(f.camera.files[at], "ThumbnailImage", stem.string() + "-thumb.jpg"));
            f.camera.previews.push_back(extract(f.camera.files[at], "MPImage2:PreviewImage", stem.string() + "-mpf.jpg"));
            f.arw.thumbnails.push_back(extract(f.arw.files[at], "ThumbnailImage", stem.string() + "-arw-thumb.jpg"));
            f.arw.previews.push_back(extract(f.arw.files[at], "PreviewImage", stem.string() + "-arw-preview.jpg"));
            if (f.camera.thumbnails.back().empty() || f.camera.previews.back().empty() ||
                f.arw.thumbnails.back().empty() || f.arw.previews.back().empty()) {
                std::fprintf(stderr, "exiftool finds no embedded picture in file %d (is libimage-exiftool-perl installed?)\n", i);
                return f;
            }
        }
        // Every tool reads from the page cache, not the disk, whoever runs first.
        for (const auto& entry : fs::directory_iterator(f.folder)) readWhole(entry.path());
        keepBytes(f.camera);
        keepBytes(f.plain);
        keepBytes(f.arw);
        f.ready = true;
        return f;
    }();
    return made;
}

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Every run's wall and processor seconds, by "<figure> <contender>".
struct Sample {
    double wall = 0;
    double cpu = 0;
};
std::map<std::string, std::vector<Sample>>& samples() {
    static std::map<std::string, std::vector<Sample>> all;
    return all;
}

// One contender of a comparison: its name and what it does to file i; false
// when it failed. A tool gives the processor time its process spent; our
// own code is timed by this process's.
struct Contender {
    std::string name;
    std::function<bool(std::size_t, double* toolCpu)> run;
};

// The order of `n` contenders in pass `pass`: the rows of a Williams square
// (and, for an odd count, their reverses), so that over 2n passes each
// contender runs right after every other as often. A fixed turn of one
// order would put each contender always after the same one: a tool's process
// leaves the caches cold for whoever follows it, a decode in this process
// leaves them warm with the decoder and the file's bytes.
std::vector<std::size_t> balancedOrder(std::size_t n, std::size_t pass) {
    std::vector<std::size_t> order(n);
    const std::size_t row = pass % (2 * n);
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t step = j % 2 == 1 ? (j + 1) / 2 : n - j / 2;  // 0, 1, n-1, 2, n-2, ...
        order[j] = (step % n + row) % n;
    }
    if (row >= n) std::reverse(order.begin(), order.end());
    return order;
}

// Runs every contender on every file, `rounds` times, contenders interleaved
// file by file, in balanced orders. The name of the one that failed, else
// empty.
std::string compare(const std::string& figure, std::size_t count, int rounds, const std::vector<Contender>& contenders) {
    std::size_t pass = 0;
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < count; ++i, ++pass)
            for (const std::size_t k : balancedOrder(contenders.size(), pass)) {
                const Contender& c = contenders[k];
                double toolCpu = -1;
                const double cpuBefore = processSeconds();
                const auto start = Clock::now();
                const bool ok = c.run(i, &toolCpu);
                const double wall = std::chrono::duration<double>(Clock::now() - start).count();
                const double cpu = toolCpu >= 0 ? toolCpu : processSeconds() - cpuBefore;
                if (!ok) return figure + ": " + c.name;
                samples()[figure + " " + c.name].push_back({wall, cpu});
            }
    return {};
}

// The comparisons of one benchmark, run once; the first failure skips the rest.
void compareAll(benchmark::State& state, const std::vector<std::function<std::string()>>& comparisons) {
    if (!files().ready) {
        state.SkipWithError("the camera files could not be made or read with exiftool");
        return;
    }
    for (auto _ : state)
        for (const auto& comparison : comparisons)
            if (const std::string failed = comparison(); !failed.empty()) {
                state.SkipWithError((failed + " failed").c_str());
                return;
            }
}

// libjpeg-turbo's decode of a JPEG in memory as a program calls it
// (libjpeg's own settings, RGB), at scale `eighths`/8, into a buffer of the
// whole picture; false when it fails.
struct LibjpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
struct LibjpegDecode {
    jpeg_decompress_struct info{};
    LibjpegError err{};
    std::unique_ptr<std::uint8_t[]> pixels;
    std::vector<JSAMPROW> rows;
};

bool runLibjpeg(LibjpegDecode* d, const Bytes* bytes, unsigned eighths) {
    if (setjmp(d->err.jump)) return false;
    jpeg_mem_src(&d->info, bytes->data(), static_cast<unsigned long>(bytes->size()));
    jpeg_read_header(&d->info, TRUE);
    d->info.scale_num = eighths;
    d->info.scale_denom = 8;
    d->info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d->info);
    const std::size_t stride = std::size_t{d->info.output_width} * 3;
    d->pixels.reset(new std::uint8_t[stride * d->info.output_height]);
    d->rows.resize(d->info.output_height);
    for (std::size_t y = 0; y < d->rows.size(); ++y) d->rows[y] = d->pixels.get() + y * stride;
    while (d->info.output_scanline < d->info.output_height)
        jpeg_read_scanlines(&d->info, d->rows.data() + d->info.output_scanline,
                            d->info.output_height - d->info.output_scanline);
    jpeg_finish_decompress(&d->info);
    benchmark::DoNotOptimize(d->pixels.get());
    return true;
}

bool libjpegDecode(const Bytes& bytes, unsigned eighths = 8) {
    if (bytes.empty()) return false;
    auto d = std::make_unique<LibjpegDecode>();
    d->info.err = jpeg_std_error(&d->err.pub);
    d->err.pub.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<LibjpegError*>(info->err)->jump, 1); };
    jpeg_create_decompress(&d->info);
    const bool ok = runLibjpeg(d.get(), &bytes, eighths);
    jpeg_destroy_decompress(&d->info);
    return ok;
}

// LibRaw's own development of a file into memory, as a program calls it:
// camera white balance, AHD, 8 bits, its OpenMP teams on every core.
bool librawDevelop(const fs::path& path) {
    auto raw = std::make_unique<LibRaw>();
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.output_bps = 8;
    raw->imgdata.params.user_qual = 3;
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS ||
        raw->dcraw_process() != LIBRAW_SUCCESS)
        return false;
    int error = 0;
    libraw_processed_image_t* image = raw->dcraw_make_mem_image(&error);
    if (image == nullptr) return false;
    benchmark::DoNotOptimize(image->data);
    LibRaw::dcraw_clear_mem(image);
    return true;
}

Contender ourThumbnail(const Kind& kind, int size) {
    return {"selvarin thumbnail", [&kind, size](std::size_t i, double*) {
                return !imaging::ImageDecoder::thumbnail(kind.files[i], size).empty();
            }};
}
Contender ourPreview(const Kind& kind, int size) {
    return {"selvarin preview", [&kind, size](std::size_t i, double*) {
                return !imaging::decodePreview(kind.files[i], size).image.empty();
            }};
}
// A board tile's picture as the image cache reads it the first time: the
// small picture, and the file's size and display metadata where that did
// not give them.
bool tilePicture(const fs::path& file, int size) {
    const std::unique_ptr<imaging::DecodedPreview> read = imaging::decodeSmallPicture(file, size);
    if (!read || read->image.empty()) return false;
    if (read->orientedSize.width <= 0) {
        const imaging::DecodedPreview metadata = imaging::readPreviewMetadata(file);
        benchmark::DoNotOptimize(metadata.orientedSize);
    }
    return true;
}
Contender ourTile(const Kind& kind, int size) {
    return {"selvarin tile", [&kind, size](std::size_t i, double*) { return tilePicture(kind.files[i], size); }};
}
Contender inProcess(const char* name, const std::vector<Bytes>& pictures, unsigned eighths = 8) {
    return {name, [&pictures, eighths](std::size_t i, double*) { return libjpegDecode(pictures[i], eighths); }};
}
Contender tool(const char* name, std::function<std::vector<std::string>(std::size_t)> args) {
    return {name, [args = std::move(args)](std::size_t i, double* cpu) { return runTool(args(i), {}, "/dev/null", cpu); }};
}

constexpr const char* kEmbeddedThumbnail = "libjpeg-turbo of the embedded thumbnail";
constexpr const char* kEmbeddedPreview = "libjpeg-turbo of the embedded preview";
constexpr const char* kScaledWhole = "libjpeg-turbo of the whole JPEG at 2/8";

void BM_CameraThumbnail96(benchmark::State& state) {
    const CameraFiles& f = files();
    const std::size_t n = f.camera.files.size();
    compareAll(state, {[&] {
                           return compare(
                               "jpeg 96", n, 10,
                               {ourThumbnail(f.camera, 96), ourPreview(f.camera, 96), ourTile(f.camera, 96),
                                inProcess(kEmbeddedThumbnail, f.camera.thumbnailBytes),
                                tool("exiftool -b -ThumbnailImage",
                                     [&f](std::size_t i) {
                                         return std::vector<std::string>{"exiftool", "-b", "-ThumbnailImage",
                                                                         f.camera.files[i].string()};
                                     }),
                                tool("djpeg -scale 1/8", [&f](std::size_t i) {
                                    return std::vector<std::string>{"djpeg", "-scale", "1/8", f.camera.files[i].string()};
                                })});
                       },
                       [&] {
                           return compare("arw 96", n, 10,
                                          {ourThumbnail(f.arw, 96), ourPreview(f.arw, 96), ourTile(f.arw, 96),
                                           inProcess(kEmbeddedThumbnail, f.arw.thumbnailBytes),
                                           tool("exiftool -b -ThumbnailImage", [&f](std::size_t i) {
                                               return std::vector<std::string>{"exiftool", "-b", "-ThumbnailImage",
                                                                               f.arw.files[i].string()};
                                           })});
                       }});
}

void BM_CameraPreview1400(benchmark::State& state) {
    const CameraFiles& f = files();
    const std::size_t n = f.camera.files.size();
    auto scaled = [](const Kind& kind) {
        return tool("djpeg -scale 2/8", [&kind](std::size_t i) {
            return std::vector<std::string>{"djpeg", "-scale", "2/8", kind.files[i].string()};
        });
    };
    auto whole = [](const std::vector<fs::path>& pictures) {
        return tool("djpeg of the embedded preview",
                    [&pictures](std::size_t i) { return std::vector<std::string>{"djpeg", pictures[i].string()}; });
    };
    compareAll(state,
               {[&] {
                    return compare("jpeg 1400 mpf", n, 5,
                                   {ourPreview(f.camera, 1400), inProcess(kEmbeddedPreview, f.camera.previewBytes),
                                    inProcess(kScaledWhole, f.camera.fileBytes, 2), scaled(f.camera),
                                    whole(f.camera.previews)});
                },
                [&] {
                    return compare("jpeg 1400 plain", n, 5,
                                   {ourPreview(f.plain, 1400), inProcess(kScaledWhole, f.plain.fileBytes, 2),
                                    scaled(f.plain)});
                },
                [&] {
                    return compare("arw 1400", n, 5,
                                   {ourPreview(f.arw, 1400), inProcess(kEmbeddedPreview, f.arw.previewBytes),
                                    whole(f.arw.previews)});
                }});
}

void BM_CameraFullArw(benchmark::State& state) {
    const CameraFiles& f = files();
    const std::size_t n = std::min<std::size_t>(2, f.arw.files.size());
    compareAll(state, {[&] {
                   return compare("arw full", n, 2,
                                  {{"selvarin full",
                                    [&f](std::size_t i, double*) {
                                        return !imaging::ImageDecoder::full(f.arw.files[i]).image.empty();
                                    }},
                                   {"LibRaw in process", [&f](std::size_t i, double*) { return librawDevelop(f.arw.files[i]); }},
                                   tool("dcraw_emu -w -q 3", [&f](std::size_t i) {
                                       return std::vector<std::string>{"dcraw_emu", "-w", "-q", "3", "-Z", "-",
                                                                       f.arw.files[i].string()};
                                   })});
               }});
}

// For a profiler, file after file, no tool beside them (first argument):
// our 96-pixel thumbnail of a camera JPEG (0) and of an arw (1), the decode
// of their embedded thumbnails alone (2, 3), the image cache's 96-pixel
// preview of them (4, 5), a board tile's picture of them (6, 7); with the
// second argument 1, the processor's caches are filled with other data
// before each run.
void BM_CameraThumbnail96Alone(benchmark::State& state) {
    const CameraFiles& f = files();
    if (!f.ready) {
        state.SkipWithError("the camera files could not be made or read with exiftool");
        return;
    }
    const Kind& kind = state.range(0) % 2 == 0 ? f.camera : f.arw;
    std::size_t i = 0;
    std::vector<std::uint8_t> other(state.range(1) != 0 ? 64u << 20 : 0);
    auto spoil = [&] {
        if (other.empty()) return;
        state.PauseTiming();
        for (std::size_t k = 0; k < other.size(); k += 64) other[k] = static_cast<std::uint8_t>(other[k] + 1);
        benchmark::ClobberMemory();
        state.ResumeTiming();
    };
    const std::size_t n = kind.files.size();
    for (auto _ : state) {
        spoil();
        const std::size_t at = i++ % n;
        switch (state.range(0)) {
        case 0:
        case 1: benchmark::DoNotOptimize(imaging::ImageDecoder::thumbnail(kind.files[at], 96).data()); break;
        case 2:
        case 3: libjpegDecode(kind.thumbnailBytes[at]); break;
        case 4:
        case 5: benchmark::DoNotOptimize(imaging::decodePreview(kind.files[at], 96).image.data()); break;
        default: tilePicture(kind.files[at], 96); break;
        }
    }
}

// For a profiler: the 1400-pixel preview of an arw (0) and of a camera JPEG
// from its MPF preview (2), and libjpeg-turbo's decode of those embedded
// previews alone (1, 3), file after file.
void BM_CameraPreview1400Alone(benchmark::State& state) {
    const CameraFiles& f = files();
    if (!f.ready) {
        state.SkipWithError("the camera files could not be made or read with exiftool");
        return;
    }
    const Kind& kind = state.range(0) < 2 ? f.arw : f.camera;
    const bool ours = state.range(0) % 2 == 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t at = i++ % kind.files.size();
        if (ours) {
            benchmark::DoNotOptimize(imaging::decodePreview(kind.files[at], 1400).image.data());
        } else {
            libjpegDecode(kind.previewBytes[at]);
        }
    }
}

BENCHMARK(BM_CameraThumbnail96)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraThumbnail96Alone)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CameraPreview1400)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraPreview1400Alone)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraFullArw)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string millis(double seconds) { return millisText(seconds, 2); }

// The median wall and processor seconds of a figure; negative when it has none.
Sample median(const std::string& name) {
    const auto it = samples().find(name);
    if (it == samples().end() || it->second.empty()) return {-1, -1};
    std::vector<double> wall, cpu;
    for (const Sample& s : it->second) {
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
    }
    auto mid = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {mid(wall), mid(cpu)};
}

std::string ratio(double a, double b) {
    if (a < 0 || b <= 0) return "-";
    char r[32];
    std::snprintf(r, sizeof r, "%.2f", a / b);
    return r;
}

// One row: our figure and the reference it is held to, processor time with
// its ratio and the verdict, the wall time's beside them.
void row(const char* what, const std::string& figure, const std::string& ours, const std::string& reference,
         double goal) {
    const Sample a = median(figure + " " + ours), b = median(figure + " " + reference);
    if (a.wall < 0 || b.wall <= 0) return;
    const bool met = b.cpu > 0 && a.cpu / b.cpu <= goal;
    std::printf("%-27s %8s %8s %6s <= %.1f %-7s | %8s %8s %6s | %s\n", what, millis(a.cpu).c_str(),
                millis(b.cpu).c_str(), ratio(a.cpu, b.cpu).c_str(), goal, met ? "met" : "NOT MET",
                millis(a.wall).c_str(), millis(b.wall).c_str(), ratio(a.wall, b.wall).c_str(), reference.c_str());
}

void others(const char* figure, const std::vector<const char*>& names) {
    for (const char* name : names) {
        const Sample s = median(std::string(figure) + " " + name);
        if (s.wall >= 0)
            std::printf("    %-56s %8s ms processor %8s ms wall\n", (std::string(figure) + ", " + name).c_str(),
                        millis(s.cpu).c_str(), millis(s.wall).c_str());
    }
}

const bool registered = [] {
    addSummary([] {
        if (samples().empty()) return;
        std::printf("\nCamera files, median ms a file, each beside its reference in the same run, interleaved;\n"
                    "the verdict on processor time, wall time beside it\n");
        std::printf("%-27s %8s %8s %6s %-14s | %8s %8s %6s | reference\n", "", "cpu", "ref", "ratio", " goal", "wall",
                    "ref", "ratio");
        row("jpeg 96, scanner thumbnail", "jpeg 96", "selvarin thumbnail", kEmbeddedThumbnail, 1.5);
        row("jpeg 96, cache preview", "jpeg 96", "selvarin preview", kEmbeddedThumbnail, 1.5);
        row("jpeg 96, board tile", "jpeg 96", "selvarin tile", kEmbeddedThumbnail, 1.5);
        row("arw 96, scanner thumbnail", "arw 96", "selvarin thumbnail", kEmbeddedThumbnail, 1.5);
        row("arw 96, cache preview", "arw 96", "selvarin preview", kEmbeddedThumbnail, 1.5);
        row("arw 96, board tile", "arw 96", "selvarin tile", kEmbeddedThumbnail, 1.5);
        row("jpeg 1400 from its MPF", "jpeg 1400 mpf", "selvarin preview", kScaledWhole, 0.3);
        row("jpeg 1400 from its MPF", "jpeg 1400 mpf", "selvarin preview", kEmbeddedPreview, 1.1);
        row("jpeg 1400 without one", "jpeg 1400 plain", "selvarin preview", kScaledWhole, 1.0);
        row("arw 1400", "arw 1400", "selvarin preview", kEmbeddedPreview, 1.1);
        row("arw full resolution", "arw full", "selvarin full", "LibRaw in process", 1.0);
        std::printf("  (a cache preview and a board tile also read the file's size and display metadata; the\n"
                    "  tools' processor time is their process's, ours this process's, every thread of each)\n");
        std::printf("  the other tools, same run:\n");
        others("jpeg 96", {"exiftool -b -ThumbnailImage", "djpeg -scale 1/8"});
        others("arw 96", {"exiftool -b -ThumbnailImage"});
        others("jpeg 1400 mpf", {"djpeg -scale 2/8", "djpeg of the embedded preview"});
        others("jpeg 1400 plain", {"djpeg -scale 2/8"});
        others("arw 1400", {"djpeg of the embedded preview"});
        others("arw full", {"dcraw_emu -w -q 3"});
    });
    return true;
}();

}  // namespace
}  // namespace selvarin::bench
