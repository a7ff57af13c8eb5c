/*
 * Turns the plug-in's progress line into a checked phase with two counters, and that into the
 * title and detail shown to the user. The reading is a chain of checks in which the first failure
 * gives none, so a value that comes back has passed them all. The wording is then chosen by phase
 * alone, with the counter put in where the sentence has room for it. Nothing is kept between
 * calls. A new phase needs both an entry in the phase list and a text, since an unlisted phase is
 * refused before its text is looked up.
 */
#include "lightroom/LightroomSyncProgress.h"

#include "lightroom/LightroomMailboxText.h"
#include "lightroom/LightroomSyncInspector.h"

#include <array>
#include <string_view>

namespace selvarin::lightroom {
namespace {

constexpr std::array<std::string_view, 9> kPhases = {"checking", "importing", "waiting_write",
                                                     "applying", "verifying", "collections",
                                                     "complete", "error",     "reconnecting"};

// Both ends are allowed. An absent value counts as outside, so a field that could not be parsed
// fails its bounds check without a test of its own.
bool within(const std::optional<std::int64_t>& value, std::int64_t lowest, std::int64_t highest) {
    return value && *value >= lowest && *value <= highest;
}

LightroomSyncAssessment said(std::string title, std::string detail) {
    return LightroomSyncAssessment{std::move(title), std::move(detail), std::nullopt};
}

std::string counter(const LightroomSyncProgress& progress) {
    return std::to_string(progress.processed) + " / " + std::to_string(progress.total);
}

}  // namespace

std::optional<LightroomSyncProgress> LightroomSyncProgress::read(const LightroomSyncReceipts& receipts,
                                                                 const ProjectRecord& project,
                                                                 const platform::Uuid& session,
                                                                 const platform::Uuid& token,
                                                                 const platform::Date& now,
                                                                 const LightroomReceiptArrivals* arrivals) {
    const auto fields = receipts.fields(MailboxText::kProgressFile);
    // The exact count comes first because the fields are then taken by index up to f[13].
    if (!fields || fields->size() != 14) return std::nullopt;
    const auto& f = *fields;
    if (f[0] != kTag || f[1] != "1" || f[2] != project.projectID.text()) return std::nullopt;
    // A line written for another revision is dropped even when its session and token match.
    const auto revision = MailboxText::parseInteger(f[3]);
    if (!revision || *revision != project.revision) return std::nullopt;
    if (f[4] != session.text() || f[5] != token.text()) return std::nullopt;
    bool knownPhase = false;
    for (const auto phase : kPhases) knownPhase = knownPhase || f[6] == phase;
    if (!knownPhase) return std::nullopt;

    const auto processed = MailboxText::parseInteger(f[7]);
    const auto total = MailboxText::parseInteger(f[8]);
    if (!processed || !total) return std::nullopt;
    const auto photos = static_cast<std::int64_t>(project.assets.size());
    // The total is checked first because it is the upper bound for the processed count. In a
    // project of 120 photos, 40 of 40 passes and 41 of 40 does not; 0 of 0 is valid.
    if (!within(total, 0, photos) || !within(processed, 0, *total)) return std::nullopt;

    const auto started = MailboxText::parseSeconds(f[9]);
    const auto updated = MailboxText::parseSeconds(f[10]);
    if (!started || !updated || *started > *updated) return std::nullopt;
    const auto currency = currencyOf(arrivals, MailboxText::kProgressFile, f[10], now);
    if (currency == LightroomReceiptArrivals::Currency::stale) return std::nullopt;
    // How the line was found current also decides the latest start allowed, so the start is tested
    // only after the currency is known.
    if (*started > latestInside(currency, f[10], now)) return std::nullopt;

    // The three further counters are checked for their bounds and not used.
    if (!within(MailboxText::parseInteger(f[11]), 0, 5 * *total) ||
        !within(MailboxText::parseInteger(f[12]), 0, 2 * *total) ||
        !within(MailboxText::parseInteger(f[13]), 0, *total + 2)) {
        // With a total of 40 the three limits are 200, 80 and 42; with a total of 0 they are 0, 0
        // and 2.
        return std::nullopt;
    }
    return LightroomSyncProgress{f[6], *processed, *total};
}

std::optional<LightroomSyncAssessment> LightroomSyncProgress::assessment() const {
    if (phase == "checking") {
        return said("Lightroomで照合中",
                    "現在の処理単位で、写真と保存済みの採否を照合しています（" + counter(*this) + "ファイル）。");
    }
    if (phase == "importing") {
        return said("Lightroomへ写真を追加中", "元の場所を参照して写真を追加しています（処理済み" + counter(*this) +
                                                   "ファイル）。Lightroom側の読戻し後に登録完了と表示します。");
    }
    if (phase == "waiting_write") {
        return said("Lightroomの書込み待ち",
                    "Lightroomのカタログが書込み可能になるのを待っています。処理の終了をお待ちください。");
    }
    if (phase == "applying") {
        return said("Lightroomに反映中", "変更のある判定欄だけを反映しています（" + counter(*this) + "ファイル）。");
    }
    if (phase == "verifying") {
        return said("Lightroomの保存を確認中", "保存後の判定欄を読み戻しています（" + counter(*this) + "ファイル）。");
    }
    if (phase == "collections") {
        return said("コレクションを確認中", "採用・未確認コレクションの内容を照合しています。");
    }
    if (phase == "error") {
        return said("Lightroomの連携を確認", "連携処理を完了できませんでした。Lightroomの受信記録を確認しています。");
    }
    if (phase == "reconnecting") {
        return said("自動再接続を待機",
                    "接続情報の更新を待ち、自動で再試行します。フォルダの選び直しや開始の繰返しは不要です。");
    }
    // Reached for a phase without a text of its own, so the caller must be ready for none even
    // after a successful read.
    return std::nullopt;
}

}  // namespace selvarin::lightroom
