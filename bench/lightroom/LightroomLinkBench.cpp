// The Lightroom link at 10,000 photos: the evaluation of a confirmed
// hand-over (run on the main thread whenever the store needs the link's
// judgement: within 16 ms), the decision document (built off the main
// thread, one attribute query per photo) and one poll step (the control line
// written and the seven receipts read, on the poll queue every 2 seconds).
#include "lightroom/LightroomAutoMailbox.h"
#include "lightroom/LightroomFixtures.h"
#include "lightroom/LightroomLinkExport.h"
#include "lightroom/LightroomPeriodicIO.h"
#include "lightroom/LightroomSyncInspector.h"
#include "platform/InMemoryPreferenceStore.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using selvarin::AssetRecord;
using selvarin::ProjectRecord;
using selvarin::ReviewState;
namespace platform = selvarin::platform;
namespace lightroom = selvarin::lightroom;
using selvarin::lightroom::LightroomAutoMailbox;
using selvarin::lightroom::LightroomSyncReceipts;
namespace LightroomLinkExport = selvarin::lightroom::LightroomLinkExport;
namespace LightroomSyncInspector = selvarin::lightroom::LightroomSyncInspector;
namespace LightroomPeriodicIO = selvarin::lightroom::LightroomPeriodicIO;
namespace fs = std::filesystem;

// The one clock of the benchmarks here: receipts are stamped relative to it and the inspector and
// the poll are given it as the present. The ages in the receipts therefore stay the same however
// long a run lasts.
const platform::Date kNow = lightroom::testing::kNow;

// Takes an age, so a larger argument gives an earlier time: stamp(60) lies 59 seconds before
// stamp(1). The result is text in seconds since the platform's reference date, with three
// decimals.
std::string stamp(double secondsAgo) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", kNow.secondsSinceReferenceDate() - secondsAgo);
    return buffer;
}

// Joins the fields with tabs and ends the record with a newline; the first field gets no tab
// before it. Nothing is escaped, so a field holding a tab or a newline would shift or split the
// record.
std::string line(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "\t" : "") + fields[i];
    return out + "\n";
}

// Spreads the decisions by index in a repeating run of five, with unreviewed taking two places.
// 10,000 photos give 2,000 keep, 2,000 reject, 2,000 hold and 4,000 unreviewed. The index must not
// be negative.
ReviewState decisionOf(int i) {
    static constexpr ReviewState kCycle[] = {ReviewState::keep, ReviewState::reject, ReviewState::hold,
                                             ReviewState::unreviewed, ReviewState::unreviewed};
    return kCycle[i % 5];
}

// The receipts of a version 11 plug-in that confirm `project`'s hand-over `token`.
LightroomSyncReceipts confirmingReceipts(const ProjectRecord& project, const platform::Uuid& session,
                                         const platform::Uuid& token) {
    // Each comparison adds 0 or 1. The totals are counted from the project itself, so the receipts
    // agree with it whatever mix of decisions it holds.
    std::int64_t keep = 0, reject = 0, hold = 0, unreviewed = 0;
    for (const auto& asset : project.assets) {
        keep += asset.review == ReviewState::keep;
        reject += asset.review == ReviewState::reject;
        hold += asset.review == ReviewState::hold;
        unreviewed += asset.review == ReviewState::unreviewed;
    }
    // These texts are made once and repeated across the receipts. The project, session, token and
    // revision must be the same in each file that names them, since together they describe a
    // single hand-over.
    const std::string n = std::to_string(project.assets.size());
    const std::string p = project.projectID.text(), s = session.text(), t = token.text();
    const std::string revision = std::to_string(project.revision);
    const std::string catalog = "/home/photographer/Lightroom/Catalog.lrcat";
    LightroomSyncReceipts out;
    // The keys are file names as well as map keys: the poll benchmark writes each entry to disk
    // under its key.
    out.files["current.txt"] = line({s, t});
    out.files["control.tsv"] = line({"SELVARIN_AUTO_CONTROL", "1", s, stamp(1), p});
    out.files["runtime-state.tsv"] =
        line({"SELVARIN_RUNTIME_STATE", "1", "11", "plugin", stamp(1), "running", catalog, p, t});
    out.files["ack.tsv"] = line({"SELVARIN_AUTO_ACK", "1", t, stamp(1), "applied", n, "0", "-"});
    out.files["sync-progress.tsv"] =
        line({"SELVARIN_SYNC_PROGRESS", "1", p, revision, s, t, "complete", n, n, stamp(30), stamp(1), "0", "0", "0"});
    // Fields are told apart by position alone, so their order matters. The counts go in as keep,
    // reject, unreviewed, hold, which is not the order they are declared in above; for 10,000
    // photos that is 2000, 2000, 4000, 2000.
    out.files["delivery-ack.tsv"] = line({"SELVARIN_DELIVERY_ACK",
                                          "1",
                                          p,
                                          revision,
                                          s,
                                          t,
                                          stamp(60),
                                          catalog,
                                          n,
                                          n,
                                          std::to_string(keep),
                                          std::to_string(reject),
                                          std::to_string(unreviewed),
                                          std::to_string(hold),
                                          n,
                                          "0",
                                          "0",
                                          "0",
                                          n,
                                          "0",
                                          "0",
                                          std::string(64, 'f'),
                                          "0",
                                          stamp(1)});
    // Carries only the keep and unreviewed counts, and has the revision as its last field, unlike
    // the progress and delivery records, where it follows the project.
    out.files["collections-ack.tsv"] =
        line({"SELVARIN_COLLECTIONS_ACK", "2", p, t, stamp(1), "applied", std::to_string(keep),
              std::to_string(unreviewed), "1", "2", "3", "-", revision});
    return out;
}

// The project and receipts are built once before the timed loop, so only the evaluation is
// measured.
void BM_LightroomEvaluateConfirmed(benchmark::State& state) {
    ProjectRecord project;
    project.projectID = platform::Uuid::random();
    project.revision = 40;
    for (int i = 0; i < state.range(0); ++i) {
        AssetRecord asset;
        asset.id = platform::Uuid::random();
        asset.review = decisionOf(i);
        project.assets.push_back(asset);
    }
    const platform::Uuid session = platform::Uuid::random();
    const platform::Uuid token = platform::Uuid::random();
    const LightroomSyncReceipts receipts = confirmingReceipts(project, session, token);
    // Holds a pointer to the project, not a copy, so the project must stay alive and in place
    // through the loop. Session and token are the ones the receipts were written with.
    const LightroomSyncInspector::Inputs inputs{&project, session, token, true, true, false, {}, kNow};
    // Makes sure the receipts really lead to a confirmation before timing starts. If a receipt
    // stopped matching, the loop would measure some other outcome and its figure would say nothing
    // about the confirmed case.
    if (!LightroomSyncInspector::evaluate(receipts, inputs).confirmation) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(LightroomSyncInspector::evaluate(receipts, inputs));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LightroomEvaluateConfirmed)->Arg(10000)->Unit(benchmark::kMillisecond);

// Uses the real file system over a temporary folder, so the time includes the system's own cost of
// the file queries. Making the project stays outside the loop.
void BM_LightroomDecisionDocument(benchmark::State& state) {
    selvarin::testing::TempFolder folder;
    std::vector<ReviewState> decisions;
    for (int i = 0; i < state.range(0); ++i) decisions.push_back(decisionOf(i));
    fs::create_directories(folder / "Shoot");
    const ProjectRecord project = lightroom::testing::projectWithPhotos(folder / "Shoot", decisions);
    for (auto _ : state) {
        benchmark::DoNotOptimize(LightroomLinkExport::document(platform::realFileSystem(), project, {}));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LightroomDecisionDocument)->Arg(10000)->Unit(benchmark::kMillisecond);

// Works on real files in a temporary folder, with the preferences and bookmarks faked in memory.
// The photo count is fixed in the body, so the benchmark takes no argument.
void BM_LightroomPollStep(benchmark::State& state) {
    selvarin::testing::TempFolder folder;
    fs::create_directories(folder / "link");
    platform::InMemoryPreferenceStore preferences;
    lightroom::testing::FakeBookmarks bookmarks;
    // The folder bookmark is stored before the mailbox is built and asked for its root, as the
    // receipts below are written to that root.
    preferences.setValue(LightroomAutoMailbox::kFolderBookmarkKey,
                         lightroom::testing::FakeBookmarks::bookmarkOf(folder / "link"));
    LightroomAutoMailbox mailbox({platform::realFileSystem(), preferences, bookmarks});
    ProjectRecord project;
    project.projectID = platform::Uuid::random();
    // Only the decisions are filled in: the receipts need just their counts and the number of
    // photos, not the photos' identifiers.
    for (int i = 0; i < 10000; ++i) project.assets.push_back(AssetRecord{.review = decisionOf(i)});
    const platform::Uuid session = platform::Uuid::random();
    const LightroomSyncReceipts written = confirmingReceipts(project, session, platform::Uuid::random());
    const fs::path root = mailbox.root();
    for (const auto& [name, bytes] : written.files) selvarin::testing::writeFile(root / name, bytes);
    for (auto _ : state) {
        // Polls with the session and project the receipts were written for.
        const LightroomSyncReceipts read = LightroomPeriodicIO::poll(mailbox, session, project.projectID, kNow);
        // confirmingReceipts makes seven files, and each poll must bring all of them back. A step
        // that missed some would do less reading and look faster than it is, so the run stops
        // instead.
        if (read.files.size() != 7) std::abort();
    }
}
BENCHMARK(BM_LightroomPollStep)->Unit(benchmark::kMicrosecond);

}  // namespace
