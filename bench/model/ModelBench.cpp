// Coding of a large project record, and reading capture metadata from camera
// files, each beside the plain library call it wraps (nlohmann-json's own
// dump and parse of the same tree; Exiv2 opened and read directly).
#include "BenchSummary.h"
#include "SampleShoot.h"
#include "platform/JsonTree.h"

#include "model/MetadataReader.h"
#include "model/ProjectRecord.h"
#include "model/RecordCoding.h"

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <filesystem>

namespace selvarin {
namespace {

// Times record coding and metadata reading on inputs prepared before each timed loop, so the loops
// hold little beyond the call being measured. The record benchmarks start from largeProject, which
// puts its assets into one group, each with its own random id; some work on that record, others
// first turn it into a tree or text. The metadata benchmarks take turns through the files of one
// sample shoot, made on first use. The last two time tree building and text writing apart.
ProjectRecord largeProject(int assets) {
    ProjectRecord p = ProjectRecord::makeNew("/home/user/Pictures/2024-05-01 Wedding", platform::Date::now());
    GroupRecord group{platform::Uuid::random(), "候補 1", {}};
    for (int i = 0; i < assets; ++i) {
        AssetRecord a;
        a.id = platform::Uuid::random();
        a.shotID = a.id;
        // Counting from 10000 keeps the names equally long up to 90,000 assets: 5000 of them run
        // from DSC10000.ARW to DSC14999.ARW.
        a.originalName = "DSC" + std::to_string(10000 + i) + ".ARW";
        a.originalRelativePath = "DCIM/100MSDCF/" + a.originalName;
        a.currentRelativePath = a.originalRelativePath;
        a.ext = "ARW";
        a.byteSize = 25'000'000 + i;
        // The date moves on by one second per asset while the text stays fixed: asset 10 gets
        // 1714555825.25.
        a.captureTime = {"2024:05:01 09:30:15.25", platform::Date::fromSecondsSince1970(1714555815.25 + i), "小数秒",
                         "+09:00"};
        a.cameraModel = "ILCE-7M3";
        a.cameraSerial = "4012345";
        a.groupID = group.id;
        a.decisionOrigin = DecisionOrigin::fresh;
        a.readableImage = true;
        group.assetIDs.push_back(a.id);
        p.assets.push_back(std::move(a));
    }
    // Added after the loop because this copies the group; a copy made earlier would lack the ids
    // of later assets.
    p.groups.push_back(group);
    return p;
}

// Serves the record benchmarks as both project size and item count, so their rates read as assets
// per second and can be compared.
constexpr int kAssets = 5000;

void BM_ProjectRecordEncodeCompact(benchmark::State& state) {
    const ProjectRecord p = largeProject(kAssets);
    for (auto _ : state) benchmark::DoNotOptimize(encodeRecord(p, platform::JsonWriteOptions::compactRecord()));
    state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_ProjectRecordEncodeCompact)->Unit(benchmark::kMillisecond);

void BM_NlohmannDumpSameTree(benchmark::State& state) {
    // The tree is built once here, so the loop times dump alone; without an argument dump writes
    // no indentation.
    const platform::Json tree = largeProject(kAssets).toJson(platform::JsonCoding::iso8601());
    for (auto _ : state) benchmark::DoNotOptimize(tree.dump());
    state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_NlohmannDumpSameTree)->Unit(benchmark::kMillisecond);

void BM_ProjectRecordDecode(benchmark::State& state) {
    const std::string text = encodeRecord(largeProject(kAssets), platform::JsonWriteOptions::portable());
    for (auto _ : state) benchmark::DoNotOptimize(decodeRecord<ProjectRecord>(text));
    state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_ProjectRecordDecode)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseSameText(benchmark::State& state) {
    // Same options and asset count as in the decode benchmark above. The ids are random on each
    // call, so the two texts match in shape but not byte for byte.
    const std::string text = encodeRecord(largeProject(kAssets), platform::JsonWriteOptions::portable());
    for (auto _ : state) benchmark::DoNotOptimize(platform::Json::parse(text));
    state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_NlohmannParseSameText)->Unit(benchmark::kMillisecond);

class AllowAll : public PhotoAccessCheck {
public:
    bool permitsReading(const std::filesystem::path&) const override { return true; }
};

const bench::SampleShootResult& shoot() {
    // A static local is made on the first call and kept until exit, so both metadata benchmarks
    // read the same files and the references that files() hands out stay valid.
    static const bench::SampleShootResult result = [] {
        const auto folder = std::filesystem::temp_directory_path() / "selvarin-bench-metadata";
        bench::SampleShootOptions options;
        options.shots = 12;
        return bench::makeSampleShoot(folder, options);
    }();
    return result;
}

const std::vector<std::filesystem::path>& files(bool raw) { return raw ? shoot().raws : shoot().jpegs; }

void BM_MetadataReaderRead(benchmark::State& state) {
    const auto& list = files(state.range(0) != 0);
    // Has to come before the loop: with an empty list the modulo below would divide by zero.
    if (list.empty()) return state.SkipWithError("the sample shoot has no such files");
    const AllowAll access;
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(MetadataReader::read(list[i++ % list.size()], access));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "arw" : "jpeg");
}
BENCHMARK(BM_MetadataReaderRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Exiv2DirectRead(benchmark::State& state) {
    const auto& list = files(state.range(0) != 0);
    if (list.empty()) return state.SkipWithError("the sample shoot has no such files");
    std::size_t i = 0;
    for (auto _ : state) {
        auto image = Exiv2::ImageFactory::open(list[i++ % list.size()].string());
        image->readMetadata();
        auto& exif = image->exifData();
        // findKey gives the end iterator when the tag is missing. The result is not dereferenced,
        // so a file without the tag can still be timed.
        benchmark::DoNotOptimize(exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal")));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "arw" : "jpeg");
}
BENCHMARK(BM_Exiv2DirectRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace selvarin

namespace selvarin {
namespace {

void BM_ProjectRecordToJsonTreeOnly(benchmark::State& state) {
    const ProjectRecord p = largeProject(kAssets);
    for (auto _ : state) benchmark::DoNotOptimize(p.toJson(platform::JsonCoding::iso8601()));
    state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_ProjectRecordToJsonTreeOnly)->Unit(benchmark::kMillisecond);

void BM_ProjectRecordWriteTreeOnly(benchmark::State& state) {
    const platform::Json tree = largeProject(kAssets).toJson(platform::JsonCoding::iso8601());
    for (auto _ : state) benchmark::DoNotOptimize(platform::writeJson(tree, platform::JsonWriteOptions::compactRecord()));
    state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_ProjectRecordWriteTreeOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace selvarin
