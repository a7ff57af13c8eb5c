/*
 * Words the state of AI visual culling as Japanese texts in three independent pieces: the progress
 * panel of a session, a summary that counts distinct shots per kind of look, and the badge of a
 * single shot. Each piece is built from its arguments alone and keeps nothing between calls.
 * Missing input is a normal case: no session leaves the progress empty, and no entries give no
 * badge.
 */
#include "agent/screens/VisualCullPanels.h"

#include "agent/visual/VisualCullSession.h"
#include "agent/visual/VisualInspectionReport.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace selvarin {

namespace {

std::string number(std::int64_t value) { return std::to_string(value); }
std::string number(std::size_t value) { return std::to_string(value); }

// A pixel measure written as a whole number, its fraction dropped.
std::string whole(double value) {
    // NaN and infinity are caught first, because converting them to an integer is undefined.
    // Otherwise 12.9 becomes "12" and -0.5 becomes "0".
    if (!std::isfinite(value)) return "0";
    return std::to_string(static_cast<std::int64_t>(std::trunc(value)));
}

}  // namespace

VisualCullProgressContent VisualCullProgressContent::make(const VisualCullSession* session) {
    VisualCullProgressContent content;
    if (!session) return content;
    std::size_t checked = 0;
    for (const VisualCullGroup& group : session->groups) checked += group.choices.size();
    const std::size_t shots = session->shots.size();

    Progress progress;
    progress.counts = "AI比較 " + number(checked) + "/" + number(shots) + "枚 ・ " + number(session->groups.size()) +
                      "/" + number(session->groupIDs().size()) + "グループ";
    // Both sizes are made signed before the subtraction, since an unsigned difference below zero
    // would wrap to a huge number.
    const auto unchecked = static_cast<std::int64_t>(shots) - static_cast<std::int64_t>(checked);
    progress.remaining = "未チェック " + number(unchecked) + " ・ 要確認 " + number(session->uncertainCount()) +
                         " ・ 取得エラー " + number(session->failures.size());
    progress.mode = session->inspectionMode == VisualCullInspectionMode::targetedDetails
                        ? "省トークン：全体比較＋候補を拡大"
                        : "全写真を個別・拡大確認";
    progress.value = static_cast<std::int64_t>(checked);
    // At least 1, so a session without shots gives 0 of 1 instead of 0 of 0.
    progress.total = std::max<std::int64_t>(static_cast<std::int64_t>(shots), 1);
    // The saved operation is tested before completeness, so a session whose result has been
    // processed is not described as still waiting for its save.
    if (session->savedOperationID) {
        progress.state = "全件の比較結果を処理済み。採否の保存結果は履歴で確認できます。";
    } else if (session->complete()) {
        progress.state = "全件比較済み・採否はまだ未保存。確定保存を待っています。";
    } else {
        progress.state = "途中経過を保存済み・採否はまだ未保存。AIホストの再開を待てます。";
    }
    progress.rule = "標準：1グループ" + number(session->picksPerGroup) +
                    "枚まで（既存採用を含む）。既存の採否は保護します。要確認は不採用に変換しません。";
    content.progress = std::move(progress);
    return content;
}

std::int64_t VisualInspectionSummaryContent::count(const std::vector<VisualInspectionEntry>& entries,
                                                   const std::string& level) {
    // The set drops repeats: a shot looked at three times at one level counts once, while a shot
    // seen at two levels counts once under each.
    std::set<platform::Uuid> shots;
    for (const VisualInspectionEntry& entry : entries)
        if (entry.level == level) shots.insert(entry.shotID);
    return static_cast<std::int64_t>(shots.size());
}

VisualInspectionSummaryContent VisualInspectionSummaryContent::make(const std::vector<VisualInspectionEntry>& entries,
                                                                    std::string message) {
    VisualInspectionSummaryContent content;
    content.label = "AIの確認履歴：一覧 " + number(count(entries, "contact")) + " ・ 個別 " +
                    number(count(entries, "individual")) + " ・ 拡大部分 " + number(count(entries, "detail")) +
                    " ショット";
    content.message = std::move(message);
    return content;
}

std::optional<VisualInspectionBadgeContent> VisualInspectionBadgeContent::make(
    const std::vector<OverviewInspectionEntry>& entries, std::int64_t currentRevision) {
    if (entries.empty()) return std::nullopt;
    VisualInspectionBadgeContent content;
    const bool anyDetail = std::any_of(entries.begin(), entries.end(),
                                       [](const OverviewInspectionEntry& entry) { return entry.level == "detail"; });
    // An "uncertain" judgment on the first entry outranks an enlarged look anywhere in the list.
    // On a later entry it does not change the label, so the order of `entries` matters.
    content.label = entries.front().judgment == "uncertain" ? "AI：判断保留"
                    : anyDetail                             ? "AI：拡大部分の記録"
                                                            : "AI：全体の記録";
    for (const OverviewInspectionEntry& entry : entries) {
        Look look;
        // A level other than "detail" or "individual" falls through to the wording for the contact
        // list.
        look.kind = entry.level == "detail"       ? "AIが拡大部分を確認"
                    : entry.level == "individual" ? "AIが全体を個別確認"
                                                  : "AIが一覧で確認";
        look.generation = entry.revision == currentRevision
                              ? "現在と同じ世代の記録"
                              : "過去の確認（世代" + number(entry.revision) + "）。現在の採否・編集の確認を保証しません";
        if (entry.region) {
            const OverviewInspectionRegion& r = *entry.region;
            // A region without a quality text is described as a part of the original size.
            look.region = entry.sourceQuality.value_or("原寸") + "部分：左上" + whole(r.x) + "," + whole(r.y) + "／" +
                          whole(r.width) + "×" + whole(r.height) + "画素";
        }
        look.note = entry.note;
        content.looks.push_back(std::move(look));
    }
    return content;
}

}  // namespace selvarin
