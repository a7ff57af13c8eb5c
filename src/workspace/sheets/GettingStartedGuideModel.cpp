/*
 * Builds the guide's three sections as trees of items, along with its warning, its bottom buttons
 * and the step that opens the help. content() picks the section, small factories fill in the
 * common kinds of item, and boxes carry further items as children. The pages depend on the inputs
 * alone and nothing is kept between calls, so a changed input shows only once the page is built
 * again. Buttons in the sections and in the bottom row take their availability from the same
 * inputs.allows().
 */
#include "workspace/sheets/GettingStartedGuideModel.h"

#include <utility>

namespace selvarin {
namespace {

using Kind = GettingStartedItem::Kind;

// The detail goes into `text`, the same field that paragraphs and notes use; only the number and
// title set a step apart.
GettingStartedItem step(const char* number, const char* title, const char* detail) {
    GettingStartedItem item;
    item.kind = Kind::step;
    item.number = number;
    item.title = title;
    item.text = detail;
    return item;
}

// Serves paragraphs, notes and the data-location line, which differ only in kind. The body is
// taken by value so that literals and computed strings both fit.
GettingStartedItem text(Kind kind, std::string body) {
    GettingStartedItem item;
    item.kind = kind;
    item.text = std::move(body);
    return item;
}

// Children may be boxes themselves: the start section puts a disclosure inside a group box.
GettingStartedItem box(Kind kind, const char* title, int spacing, std::vector<GettingStartedItem> children) {
    GettingStartedItem item;
    item.kind = kind;
    item.title = title;
    item.spacing = spacing;
    item.children = std::move(children);
    return item;
}

// `enabled` is a snapshot of the inputs, not a live link to them.
GettingStartedItem actionButton(GettingStartedAction action, const GettingStartedGuideInputs& inputs) {
    GettingStartedItem item;
    item.kind = Kind::actionButton;
    item.title = gettingStartedButtonTitle(action);
    item.action = action;
    item.enabled = inputs.allows(action);
    return item;
}

// Three numbered steps, then one group box. Changing the storage place sits in a disclosure within
// that box, apart from the ordinary steps.
std::vector<GettingStartedItem> firstSteps(const GettingStartedGuideInputs& inputs) {
    std::vector<GettingStartedItem> items;
    items.push_back(step("1", "写真を開く",
                         "下の「写真フォルダを開く…」で撮影案件を選びます。操作を先に試すなら「サンプルを試す」へ。"
                         "開くだけでは元写真を移動・改名・採用しません。"));
    items.push_back(step("2", "似た写真から残すものを選ぶ",
                         "番号で即決は、その写真を採用して表示中の他候補を不採用にします。"
                         "両方残すなら各写真の採用ボタンを押し、Enterで確定。表示中の残りの未確認は不採用になります。"
                         "既存の判定や別ページは保護します。Ctrl+Zで取り消せます。"));
    items.push_back(step("3", "拡大して確認・途中から続ける",
                         "虫眼鏡は写真上の位置に追従します。Spaceで倍率を切り替え、下のSpaceメニューで倍率を選べます。"
                         "「採否一覧」で見返し、左の進捗欄から残りを再開できます。"));
    // The line comes from the same function that is public on the model, so the local and external
    // wording is decided in one place.
    GettingStartedItem location = text(Kind::dataLocation, GettingStartedGuideModel::dataLocationLine(inputs));
    std::vector<GettingStartedItem> storageOptions = {
        std::move(location),
        text(Kind::text,
             "写真とは別の空のローカルフォルダを選ぶと、選別・編集・履歴をDataへまとめられます。Dataは保管してください。"
             "PreviewCacheは再生成できます。クラウド・同期対象のデスクトップ／書類は使いません。"
             "外付けなら利用中は接続しておきます。"),
        actionButton(GettingStartedAction::storage, inputs),
    };
    // `storageOptions` is moved into the disclosure and must not be read afterwards.
    items.push_back(box(Kind::groupBox, "保存は自動・連携は任意", 7,
                        {text(Kind::text,
                              "下の保存表示を押すと保存待ち・未確定の採否・Lightroomの受信を確認できます。"
                              "正常終了後は最後の案件を復元します。"),
                         text(Kind::text, "手動選別にはPython・チャット・Lightroomは不要です。未確認は不採用と別の状態です。"),
                         box(Kind::disclosure, "記録の保存先を変更する場合", 8, std::move(storageOptions))}));
    return items;
}

// Yields five items without a project and six with one, because a note then follows the import
// button. Positions after that button therefore shift, and callers should go by kind rather than
// by index.
std::vector<GettingStartedItem> transferSteps(const GettingStartedGuideInputs& inputs) {
    std::vector<GettingStartedItem> items;
    items.push_back(step("1", "前の版で記録を書き出す",
                         "前の版の「記録の移行・救出 → Selvarinの保存記録を書き出す…」でバックアップを作り、正常終了します。"
                         "旧版・元の記録・写真本体は残します。"));
    items.push_back(step("2", "新しい場所に復元する",
                         "取込みで案件・採否・履歴を検証します。外部保存のバックアップは新しいフォルダに復元し、"
                         "既存の保存先を上書きしません。復元後に「この保存先を使う」を選ぶと切り替えます。"));
    items.push_back(actionButton(GettingStartedAction::importRecords, inputs));
    // The note explains why importing has to come before opening a project. The button's own state
    // does not hang on this test but on inputs.allows().
    if (inputs.projectOpen) {
        items.push_back(text(Kind::note,
                             "現在の案件を保護するため、取込みは案件を開く前に行います。今の案件を消してやり直す必要はありません。"));
    }
    items.push_back(step("3", "同じ写真フォルダを許可して再開",
                         "写真本体はバックアップに含みません。同じコンピュータの以前と同じ写真フォルダを選び直します。"
                         "Lightroom・チャットの接続と写真への許可は別です。旧コンテナを直接コピーする必要はありません。"));
    items.push_back(text(Kind::note,
                         "同じ配布元の通常アップデートは、Dataを初期化せず更新します。ここは配布元の異なる版へ引き継ぐ場合などの案内です。"));
    return items;
}

// Of the inputs, only the Lightroom status title is used; the rest of the section is fixed text.
// The status line and the help button are filled in by hand, as no factory covers their fields.
std::vector<GettingStartedItem> connectionSteps(const GettingStartedGuideInputs& inputs) {
    GettingStartedItem status;
    status.kind = Kind::status;
    status.title = "現在：";
    status.text = inputs.lightroomStatusTitle;
    GettingStartedItem help;
    // No guided action is set, since opening the help is not one of the four; pressSavingHelp()
    // does that work.
    help.kind = Kind::helpButton;
    help.title = GettingStartedGuideModel::kSavingHelp;
    std::vector<GettingStartedItem> items;
    items.push_back(box(
        Kind::groupBox, "Lightroom Classic（任意）", 8,
        {std::move(status),
         text(Kind::text,
              // Where the page is in each interface: the simple header's tools, the detailed sidebar's settings.
              "シンプル表示は「ツール → Lightroom連携… → 初回のプラグイン設定」、"
              "詳細表示は「設定を開く → Lightroom連携 → 初回のプラグイン設定」からプラグインを取り出し、"
              "Lightroom Classicのプラグインマネージャーで追加します。両アプリで同じローカル連携フォルダを指定し、"
              "Lightroomの「プラグインエクストラ → Selvarin 自動連携を開始…」で対象カタログ・写真フォルダ・枚数を確認して開始します。"),
         text(Kind::text,
              "アプリの保存と受信完了は別です。現像・マスク・トリミングを変更せず、既存の評価を保護します。"
              "クラウド版・モバイル版Lightroomへの直接連携ではありません。")}));
    items.push_back(box(
        Kind::groupBox, "ChatGPT・Codex（任意）", 8,
        {text(Kind::text,
              "シンプル表示は「ツール → 顔・目元・AI選別… → ChatGPT・AI連携」、"
              "詳細表示はメニューの「表示 → 全員の顔・AI選別… → ChatGPT・AI連携」で連携フォルダと写真ライブラリを選び、"
              "選別・保存用パッケージを取り出します。対応ホストのローカル実行環境とPython 3.9以降が必要です。"
              "通常のWeb・モバイル版ChatGPTへ直接つなぐ方式ではありません。"),
         text(Kind::text,
              "写真を見比べるAI連携では、案件ごとの許可を受けた確認用画像を接続先AIへ送ります。顔の数値解析だけとは異なります。"
              "AIサービスの利用枠を使い、チャットを止めている間は比較も止まります。"
              "アプリが有料APIを勝手に契約・利用する機能ではありません。"),
         text(Kind::text, "顔・目元の数値解析は確認の補助です。全員の検出・開眼や自動選別の正しさを保証するものではありません。")}));
    items.push_back(box(Kind::groupBox, "保存で困ったとき", 8,
                        {text(Kind::text,
                              "保存先の接続・空き容量を確認します。「保存結果未確認」なら別の変更を重ねず、元の記録を残して確認します。"
                              "キャッシュは選別記録のバックアップではありません。"),
                         std::move(help)}));
    return items;
}

}  // namespace

int GettingStartedGuideModel::sectionSpacing(GettingStartedSection section) {
    // Without a default label, compilers can warn when a new section is not handled. The return
    // below covers a value outside the enumerators; content() follows the same pattern and gives
    // an empty page.
    switch (section) {
        case GettingStartedSection::start: return 18;
        case GettingStartedSection::transfer: return 14;
        case GettingStartedSection::connections: return 16;
    }
    return 16;
}

std::vector<GettingStartedItem> GettingStartedGuideModel::content(GettingStartedSection section,
                                                                  const GettingStartedGuideInputs& inputs) {
    switch (section) {
        case GettingStartedSection::start: return firstSteps(inputs);
        case GettingStartedSection::transfer: return transferSteps(inputs);
        case GettingStartedSection::connections: return connectionSteps(inputs);
    }
    return {};
}

std::optional<std::string> GettingStartedGuideModel::warning(const GettingStartedGuideInputs& inputs) {
    // Either condition alone is enough for the warning; it is absent only when both are false.
    if (!inputs.hasExplicitDecisions && !inputs.exposureBeingDragged) return std::nullopt;
    return kWarning;
}

// The row has three buttons in either case: close, sample, and a last one that returns to culling
// when a project is open or else opens photos. The fourth value is true for that last button only,
// so one button per row carries it.
std::vector<GettingStartedButton> GettingStartedGuideModel::bottomRow(const GettingStartedGuideInputs& inputs) {
    std::vector<GettingStartedButton> row;
    // Closing is not a guided action, hence the empty action, and it stays enabled whatever the
    // inputs say.
    row.push_back({kClose, std::nullopt, true, false, ""});
    row.push_back({gettingStartedButtonTitle(GettingStartedAction::sample), GettingStartedAction::sample,
                   inputs.allows(GettingStartedAction::sample), false, ""});
    if (inputs.projectOpen) {
        row.push_back({kBackToCulling, std::nullopt, true, true, ""});
    } else {
        row.push_back({gettingStartedButtonTitle(GettingStartedAction::photos), GettingStartedAction::photos,
                       inputs.allows(GettingStartedAction::photos), true, kOpenPhotosIdentifier});
    }
    return row;
}

std::string GettingStartedGuideModel::dataLocationLine(const GettingStartedGuideInputs& inputs) {
    // The display path is read only when external storage is configured, so it may be empty
    // otherwise.
    if (!inputs.externalStorageConfigured) return kLocalDataLocation;
    return kExternalDataLocationPrefix + inputs.externalStorageDisplayPath;
}

// Closes the guide at once and leaves opening the help to a task on the main queue, so the help is
// not opened from within the closing call. `close` must hold a function: an empty one throws
// before anything is posted.
void GettingStartedGuideModel::pressSavingHelp(const std::function<void()>& close, platform::MainQueue& mainQueue,
                                               std::weak_ptr<const GettingStartedHelpOpener> opener) {
    close();
    mainQueue.post([opener = std::move(opener)] {
        // The opener may be gone by the time the task runs, and then nothing happens. Locking
        // keeps it alive across both calls, and its availability is checked now rather than at the
        // press.
        const auto alive = opener.lock();
        if (!alive || !alive->canOpenHelpCenter()) return;
        alive->open(HelpTopic::recovery);
    });
}

}  // namespace selvarin
