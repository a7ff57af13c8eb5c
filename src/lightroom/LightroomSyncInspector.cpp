#include "lightroom/LightroomSyncInspector.h"

#include "lightroom/LightroomDecisionCounts.h"
#include "lightroom/LightroomDeliveryReceipt.h"
#include "lightroom/LightroomMailboxText.h"
#include "lightroom/LightroomSyncProgress.h"
#include "model/TextCase.h"

#include <array>
#include <cmath>
#include <vector>

namespace selvarin::lightroom::LightroomSyncInspector {
namespace {

using Fields = std::vector<std::string>;
using Currency = LightroomReceiptArrivals::Currency;

constexpr const char* kRuntimeTag = "SELVARIN_RUNTIME_STATE";
constexpr const char* kAcknowledgementTag = "SELVARIN_AUTO_ACK";
constexpr const char* kCollectionsTag = "SELVARIN_COLLECTIONS_ACK";
// The first plug-in version that is accepted, and the last one confirmed
// without a delivery receipt.
constexpr std::int64_t kOldestPluginVersion = 7;
constexpr std::int64_t kLastVersionWithoutDelivery = 10;
// The first plug-in version whose delivery receipt counts the photos it
// could not apply (its field 23).
constexpr std::int64_t kFirstVersionCountingUnapplied = 12;

LightroomSyncAssessment said(std::string title, std::string detail) {
    return LightroomSyncAssessment{std::move(title), std::move(detail), std::nullopt};
}

// The percent-decoded message, or `fallback` when it does not decode; cut to
// its first 500 user-perceived characters.
std::string shownMessage(std::string_view encoded, const char* fallback) {
    const auto decoded = MailboxText::percentDecoded(encoded);
    return text::prefixCharacters(decoded ? *decoded : std::string(fallback), kMessageCharacters);
}

// How an absolute path is written: on this system ("/" first), or on Windows,
// where Lightroom Classic also runs (a drive letter, ":" and "\" or "/", or
// "\\" and a server name for a share).
enum class PathForm { none, posix, windows };

PathForm formOf(std::string_view path) {
    if (!path.empty() && path.front() == '/') return PathForm::posix;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) {
        return PathForm::windows;
    }
    if (path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\') return PathForm::windows;
    return PathForm::none;
}

// The last path extension of `path` taken as a file path: after the last "."
// of its last component (components end at "/", and on Windows at "\" too),
// trailing separators ignored; a name that only begins with "." has none.
std::string_view pathExtension(std::string_view path, PathForm form) {
    const std::string_view separators = form == PathForm::windows ? std::string_view("/\\") : std::string_view("/");
    while (path.size() > 1 && separators.find(path.back()) != std::string_view::npos) path.remove_suffix(1);
    const std::size_t slash = path.find_last_of(separators);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR or NUL.
bool holdsLineBreakOrNul(std::string_view text) {
    for (const char c : text) {
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0') return true;
    }
    return text.find("\xC2\x85") != std::string_view::npos || text.find("\xE2\x80\xA8") != std::string_view::npos ||
           text.find("\xE2\x80\xA9") != std::string_view::npos;
}

// An absolute path of this system's or of Windows' form, of a file whose
// extension is "lrcat", without a line break or NUL.
bool acceptableCatalog(std::string_view catalog) {
    const PathForm form = formOf(catalog);
    if (form == PathForm::none) return false;
    // The extension is compared in lower case; no other letter lower-cases to one of "lrcat".
    if (!equalsIgnoringAsciiCase(pathExtension(catalog, form), "lrcat")) return false;
    return !holdsLineBreakOrNul(catalog);
}

bool connected(const LightroomSyncReceipts& receipts, const Inputs& inputs, const std::string& projectID) {
    if (!inputs.token) return false;
    const auto current = receipts.fields(MailboxText::kCurrentFile);
    if (!current || *current != Fields{inputs.session.text(), inputs.token->text()}) return false;
    const auto control = receipts.fields(MailboxText::kControlFile);
    return control && control->size() == 5 && (*control)[0] == MailboxText::kControlTag && (*control)[1] == "1" &&
           (*control)[2] == inputs.session.text() && fresh((*control)[3], inputs.now) && (*control)[4] == projectID;
}

constexpr const char* kLateNote =
    "Lightroomからの受信記録は、連携フォルダの同期などで遅れて届いています。届き続けている間は、この表示を保ちます。";

// Whether the plug-in's receipt `name` whose time field reads `written` is current.
bool current(const Inputs& inputs, std::string_view name, std::string_view written) {
    return currencyOf(inputs.arrivals, name, written, inputs.now) != Currency::stale;
}

std::optional<Fields> usableRuntime(const LightroomSyncReceipts& receipts, const Inputs& inputs) {
    auto runtime = receipts.fields(MailboxText::kRuntimeStateFile);
    if (!runtime || runtime->size() != 9) return std::nullopt;
    const Fields& f = *runtime;
    const auto version = count(f[2]);
    if (f[0] != kRuntimeTag || f[1] != "1" || !version || *version < kOldestPluginVersion || f[3].empty() ||
        !current(inputs, MailboxText::kRuntimeStateFile, f[4])) {
        return std::nullopt;
    }
    return runtime;
}

std::optional<Fields> usableAcknowledgement(const LightroomSyncReceipts& receipts, const std::string& token,
                                            const LightroomDecisionCounts& counts, const Inputs& inputs) {
    auto ack = receipts.fields(MailboxText::kAcknowledgementFile);
    if (!ack || ack->size() != 8) return std::nullopt;
    const Fields& f = *ack;
    const auto kept = count(f[6]);
    if (f[0] != kAcknowledgementTag || f[1] != "1" || f[2] != token ||
        !current(inputs, MailboxText::kAcknowledgementFile, f[3]) || !count(f[5]) || !kept ||
        *kept > 2 * counts.photos) {
        return std::nullopt;
    }
    return ack;
}

std::optional<Fields> usableCollections(const LightroomSyncReceipts& receipts, const std::string& projectID,
                                        const std::string& token, const Inputs& inputs) {
    auto collections = receipts.fields(MailboxText::kCollectionsFile);
    if (!collections || collections->size() < 7) return std::nullopt;
    const Fields& f = *collections;
    if (f[0] != kCollectionsTag || f[1] != "2" || f[2] != projectID || f[3] != token ||
        !current(inputs, MailboxText::kCollectionsFile, f[4])) {
        return std::nullopt;
    }
    return collections;
}

// The plug-in's least lag of the control lines, from its current clock line;
// none when it writes none (before version 13) or has measured none yet.
std::optional<double> pluginLag(const LightroomSyncReceipts& receipts, const Inputs& inputs) {
    const auto clock = receipts.fields(MailboxText::kPluginClockFile);
    if (!clock || clock->size() != 5) return std::nullopt;
    const Fields& f = *clock;
    if (f[0] != MailboxText::kPluginClockTag || f[1] != "1" || !current(inputs, MailboxText::kPluginClockFile, f[3])) {
        return std::nullopt;
    }
    return MailboxText::parseSeconds(f[4]);
}

// The assessment of steps 6 to 24, once this instance's connection stands.
LightroomSyncAssessment judged(const LightroomSyncReceipts& receipts, const Inputs& inputs);

bool collectionsApplied(const Fields& f, const LightroomDecisionCounts& counts, std::int64_t revision) {
    if (f.size() != 13 || f[5] != "applied") return false;
    const auto keep = count(f[6]);
    const auto unreviewed = count(f[7]);
    const auto saved = count(f[12]);
    if (!keep || *keep != counts.keep || !unreviewed || *unreviewed != counts.unreviewed || !saved ||
        *saved != revision) {
        return false;
    }
    const auto a = count(f[8]);
    const auto b = count(f[9]);
    const auto c = count(f[10]);
    if (!a || !b || !c || *a < 1 || *b < 1 || *c < 1) return false;
    return *a != *b && *b != *c && *a != *c;
}

}  // namespace

bool fresh(std::string_view field, const platform::Date& now) {
    const auto stamp = MailboxText::parseSeconds(field);
    if (!stamp) return false;
    const double age = now.secondsSinceReferenceDate() - *stamp;
    return age >= -kFutureToleranceSeconds && age < kFreshnessSeconds;
}

std::optional<std::int64_t> count(std::string_view field) {
    const auto value = MailboxText::parseInteger(field);
    if (!value || *value < 0 || *value > kCountLimit) return std::nullopt;
    return value;
}

LightroomSyncAssessment evaluate(const LightroomSyncReceipts& receipts, const Inputs& inputs) {
    // 1 to 4: the application's own state.
    if (!inputs.enabled) return said("自動連携オフ", "自動連携をオンにすると最新の判定を送ります。");
    if (!inputs.ready || inputs.project == nullptr) return said("連携待ち", "案件を開いてから連携します。");
    if (inputs.error) return said("連携の準備を確認", *inputs.error);
    if (inputs.preparing) return said("送信準備中", "最新の選別記録を準備しています。");

    const ProjectRecord& project = *inputs.project;
    const std::string projectID = project.projectID.text();

    // 5: this instance's hand-over and live control line are in place.
    if (!connected(receipts, inputs, projectID)) {
        return said("自動再接続を待機",
                    "接続情報を更新しています。自動で再試行するので、フォルダの選び直しは不要です。");
    }
    LightroomSyncAssessment assessment = judged(receipts, inputs);

    // What the clocks' measures tell, beside any outcome from step 6 on; that
    // the receipts come late, beside those made while the plug-in's runtime
    // state is current (so that the waiting state it falls back to when they
    // stop keeps its own words).
    const std::optional<double> own = inputs.arrivals ? inputs.arrivals->lag(inputs.now) : std::nullopt;
    const std::optional<double> plugin = pluginLag(receipts, inputs);
    if (const auto difference = clockDifference(own, plugin)) {
        assessment.detail += clockNote(*difference);
    } else if (own && *own >= kLateSeconds && (!plugin || *own + *plugin >= kLateSeconds) &&
               usableRuntime(receipts, inputs)) {
        assessment.detail += kLateNote;
    }
    return assessment;
}

namespace {

LightroomSyncAssessment judged(const LightroomSyncReceipts& receipts, const Inputs& inputs) {
    const ProjectRecord& project = *inputs.project;
    const std::string projectID = project.projectID.text();
    const platform::Uuid& tokenID = *inputs.token;
    const std::string token = tokenID.text();

    // 6 to 10: the plug-in runs for this project, hand-over and a catalog.
    const auto runtime = usableRuntime(receipts, inputs);
    if (!runtime) {
        return said("連携待ち",
                    "Lightroomからの応答を待っています。必要な操作：Lightroomを起動してください。初回の設定後は自動で再"
                    "接続します。");
    }
    const Fields& state = *runtime;
    if (state[5] == "waiting") {
        return said("自動再接続を待機",
                    "確認済みの連携開始を待っています。自動で再試行するので開始操作の繰返しは不要です。");
    }
    if (state[5] != "running") return said("Lightroom側で停止中", "Lightroom側で自動連携を開始してください。");
    if (state[7] != projectID || state[8] != token) {
        return said("連携待ち", "Lightroomがこの案件の最新記録を受け取るのを待っています。");
    }
    const std::string& catalog = state[6];
    if (!acceptableCatalog(catalog)) return said("連携待ち", "Lightroomの応答元カタログを確認できません。");

    // 11: the plug-in's phase while it works.
    if (const auto progress =
            LightroomSyncProgress::read(receipts, project, inputs.session, tokenID, inputs.now, inputs.arrivals)) {
        if (auto shown = progress->assessment()) return *shown;
    }

    // 12 to 18: the acknowledgement of the decision file.
    const LightroomDecisionCounts counts = LightroomDecisionCounts::of(project);
    const auto acknowledgement = usableAcknowledgement(receipts, token, counts, inputs);
    if (!acknowledgement) return said("連携待ち", "最新の判定をLightroomが受信した記録を待っています。");
    const Fields& ack = *acknowledgement;
    const std::string& status = ack[4];
    if (status == "waiting") return said("写真の登録待ち", "Lightroomへの写真登録が完了するのを待っています。");
    if (status == "paused") return said("Lightroom側で停止中", "Lightroom側で自動連携を開始してください。");
    if (status == "catalog") {
        return said("連携先カタログの確認待ち", "Lightroomで連携開始時に確認したカタログを開いてください。");
    }
    if (status == "error") {
        return said("Lightroomの連携を確認", shownMessage(ack[7], "Lightroom側の連携処理を確認してください。"));
    }
    if (status != "applied") return said("連携待ち", "Lightroomの受信結果を確認できません。");
    const std::int64_t received = *count(ack[5]);
    const std::int64_t preserved = *count(ack[6]);
    if (received != counts.photos) {
        return said("受信枚数を確認", "Lightroomの受信枚数と現在の案件が一致していません。");
    }

    // 19 and 20: newer plug-ins also prove the delivery.
    const auto version = MailboxText::parseInteger(state[2]);
    if (version && *version > kLastVersionWithoutDelivery) {
        const auto delivery =
            LightroomDeliveryReceipt::read(receipts, project, inputs.session, tokenID, catalog, inputs.now,
                                           inputs.arrivals);
        if (!delivery || delivery->preserved != preserved) {
            return said("受信内容を確認中",
                        "判定の受信後、全写真の登録と4種類の採否を読み戻して確認しています。必要な操作はありません。");
        }
        if (delivery->changed > 0) {
            return said(
                "編集内容の変化を確認",
                "採否は受信しましたが、既存写真の編集情報に変化がありました。他の編集操作も含めて確認が必要です。");
        }
        // A hand-over of registered photos only to a catalog that lacks some
        // ends here: nothing more will come for them until the user acts.
        if (*version >= kFirstVersionCountingUnapplied && delivery->lastCount > 0) {
            return said("未登録の写真は未反映",
                        "Lightroomのカタログにない写真" + std::to_string(delivery->lastCount) +
                            "枚には判定を反映していません。必要な操作：Lightroomでその写真を読み込んでから「今の結果を反映（"
                            "登録済みの写真だけ）」を押すか、「未登録の写真も元の場所から追加」をオンにして「今の案件をLigh"
                            "troomに追加・反映」を押してください。");
        }
    }

    // 21 to 23: the collections of exactly this revision.
    const auto collections = usableCollections(receipts, projectID, token, inputs);
    if (!collections) {
        return said("コレクション確認待ち", "判定は受信済みです。採用・未確認コレクションの確認を待っています。");
    }
    if ((*collections)[5] == "error" && collections->size() == 7) {
        return said("コレクション更新を確認",
                    "判定は受信済みです。" + shownMessage((*collections)[6], "コレクションの更新を確認してください。"));
    }
    if (!collectionsApplied(*collections, counts, project.revision)) {
        return said("コレクション確認待ち", "判定は受信済みです。コレクションの案件・枚数・保存世代を確認しています。");
    }

    // 24: confirmed.
    LightroomSyncConfirmation confirmation;
    confirmation.projectID = project.projectID;
    confirmation.token = tokenID;
    confirmation.revision = project.revision;
    confirmation.checkedAt = inputs.now;
    confirmation.applied = received;
    confirmation.preserved = preserved;
    confirmation.keep = counts.keep;
    confirmation.unreviewed = counts.unreviewed;
    confirmation.catalog = catalog;
    confirmation.reject = counts.reject;
    confirmation.hold = counts.hold;
    std::string detail = preserved == 0 ? std::string("採否と自動更新コレクションの応答が一致しました。")
                                        : "既存の評価" + std::to_string(preserved) + "項目を維持しました。";
    return LightroomSyncAssessment{"最新の連携を確認済み", std::move(detail), std::move(confirmation)};
}

}  // namespace

std::optional<std::int64_t> clockDifference(const std::optional<double>& own, const std::optional<double>& plugin) {
    // Lightroom's clock minus this one's is at most the plug-in's lag and at least minus this side's.
    if (plugin && *plugin < -kFreshnessSeconds) return -static_cast<std::int64_t>(std::floor(-*plugin));
    if (own && *own < -kFreshnessSeconds) return static_cast<std::int64_t>(std::floor(-*own));
    return std::nullopt;
}

std::string clockNote(std::int64_t seconds) {
    const std::int64_t size = seconds < 0 ? -seconds : seconds;
    return "Lightroomのコンピュータの時計が、このコンピュータより" + std::to_string(size) +
           (seconds < 0 ? "秒以上遅れています。" : "秒以上進んでいます。") +
           "連携は続けます。必要な操作：両方のコンピュータで、時計を自動で合わせる設定にしてください。";
}

}  // namespace selvarin::lightroom::LightroomSyncInspector
