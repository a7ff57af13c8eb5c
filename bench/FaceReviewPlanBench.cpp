// The face review's main-thread work on an analysed project: the planner's
// proposal (report validated, report key, reasons and picks per group) and
// the review catalog rebuilt as the sheet rebuilds it on every redraw (report
// validated, the proposal matched by its report key, every row's issues, one
// reason filter applied), for 2,000 and 10,000 analysed photos: RAW and JPEG
// pairs in groups of eight files with one to three faces each, a fifth of
// them with a closed or uncertain eye. Goal: under 16 ms at 2,000.
#include "faces/FaceCullPlanner.h"
#include "faces/FaceReviewBuilder.h"
#include "faces/FaceReviewCatalog.h"

#include <benchmark/benchmark.h>

namespace {

using namespace selvarin;
using selvarin::testing::FaceReviewBuilder;
using selvarin::testing::FaceSpec;

constexpr const char* kMethod = "vision-landmarks-geometry-v1/bench";

FaceReviewBuilder analysedProject(int photos) {
    FaceReviewBuilder b(kMethod);
    platform::Uuid group;
    for (int i = 0; i < photos; i += 2) {
        if (i % 8 == 0) group = b.group();
        const std::string name = "DSC" + std::to_string(10000 + i);
        const auto raw = b.photo(group, name + ".ARW");
        const auto jpeg = b.photo(group, name + ".JPG", b.shotOf(raw));
        const EyeEstimate eye = i % 10 == 0 ? EyeEstimate::closedPossible : i % 10 == 4 ? EyeEstimate::uncertain
                                                                                        : EyeEstimate::openLikely;
        const double quality = 0.3 + 0.6 * static_cast<double>((i * 37) % 100) / 100;
        for (const auto& id : {raw, jpeg}) {
            switch (i % 3) {
                case 0: b.analyse(id, {{quality, eye}}); break;
                case 1: b.analyse(id, {{quality}, {quality + 0.05, eye}}); break;
                default: b.analyse(id, {{quality}, {quality, eye}, {0.9}}); break;
            }
        }
    }
    return b;
}

void BM_FaceCullPlan(benchmark::State& state) {
    const FaceReviewBuilder b = analysedProject(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        FaceCullProposal proposal = FaceCullPlanner::make(b.project, b.report, platform::Date(), kMethod);
        benchmark::DoNotOptimize(proposal);
    }
    state.SetLabel("goal < 16 ms at 2,000 photos");
}
BENCHMARK(BM_FaceCullPlan)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FaceReviewCatalogRebuild(benchmark::State& state) {
    const FaceReviewBuilder b = analysedProject(static_cast<int>(state.range(0)));
    const FaceCullProposal proposal = FaceCullPlanner::make(b.project, b.report, platform::Date(), kMethod);
    for (auto _ : state) {
        const FaceReviewCatalog catalog(&b.project, &b.report, &proposal, kMethod);
        auto shown = catalog.visible(FaceReviewFilter::attention, false, "dsc1");
        benchmark::DoNotOptimize(shown);
    }
    state.SetLabel("goal < 16 ms at 2,000 photos");
}
BENCHMARK(BM_FaceReviewCatalogRebuild)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The parts: the report key alone, and the catalog while no proposal is held
// (during an analysis and before the first proposal), which needs no key.
void BM_FaceReportKey(benchmark::State& state) {
    const FaceReviewBuilder b = analysedProject(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(FaceCullPlanner::reportKey(b.report));
}
BENCHMARK(BM_FaceReportKey)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_FaceReviewCatalogWithoutProposal(benchmark::State& state) {
    const FaceReviewBuilder b = analysedProject(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const FaceReviewCatalog catalog(&b.project, &b.report, nullptr, kMethod);
        benchmark::DoNotOptimize(catalog.rows().data());
    }
}
BENCHMARK(BM_FaceReviewCatalogWithoutProposal)->Arg(2000)->Unit(benchmark::kMillisecond);

// The sheet's rebuild with a proposal pending: the service knows the key the
// proposal was made or checked against, so the report is not encoded again.
void BM_FaceReviewCatalogWithKnownKey(benchmark::State& state) {
    const FaceReviewBuilder b = analysedProject(static_cast<int>(state.range(0)));
    const FaceCullProposal proposal = FaceCullPlanner::make(b.project, b.report, platform::Date(), kMethod);
    for (auto _ : state) {
        const FaceReviewCatalog catalog(&b.project, &b.report, &proposal, kMethod, &proposal.reportKey);
        auto shown = catalog.visible(FaceReviewFilter::proposed, false, "");
        benchmark::DoNotOptimize(shown);
    }
    state.SetLabel("goal < 16 ms at 2,000 photos");
}
BENCHMARK(BM_FaceReviewCatalogWithKnownKey)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
