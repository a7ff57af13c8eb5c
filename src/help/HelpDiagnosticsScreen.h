// The read-only status screen "保存・連携の状態" of the help centre: its texts
// (the save status as the application shows it, the records folders with
// their free space, the Lightroom link's note), the two buttons that open
// guides, and the refresh of its storage rows: when it comes on screen, when
// the open project changes and when the user asks, cancelled when the project
// changes again and abandoned when it goes. It saves, resends and changes
// nothing. Main thread only.
#pragma once

#include "help/StorageDiagnosticReader.h"
#include "model/HelpTopic.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

// The colour role a text is drawn in.
enum class HelpTextTone { secondary, reject, accent };

// One storage row as the screen draws it.
struct StorageRowView {
    std::string title;
    std::optional<std::string> path;
    std::optional<std::string> freeSpace;  // "12.5 GB の空き（目安）"
    std::string detail;
    HelpTextTone detailTone = HelpTextTone::secondary;

    friend bool operator==(const StorageRowView&, const StorageRowView&) = default;
};

// What the screen reads of the application each time it is drawn.
struct HelpDiagnosticsState {
    std::string saveStatus;  // the combined save status line, unchanged
    bool hasExplicitDecisions = false;
};

class HelpDiagnosticsScreen {
public:
    static constexpr const char* kIdentifier = "selvarin.helpDiagnostics";
    static constexpr const char* kTitle = "保存・連携の状態";
    static constexpr const char* kSubtitle = "確認専用の画面です。保存・再送・写真の変更は行いません。";
    static constexpr const char* kSaveSection = "アプリの保存表示";
    static constexpr const char* kSaveSymbol = "doc.text";
    static constexpr const char* kStorageSection = "保存先と空き容量";
    static constexpr const char* kStorageSymbol = "externaldrive";
    static constexpr const char* kLightroomSection = "Lightroom Classic";
    static constexpr const char* kLightroomSymbol = "arrow.triangle.2.circlepath";
    static constexpr const char* kUnconfirmedChoices = "Enterで確定する前の採否があります。";
    static constexpr const char* kSaveNote = "アプリが表示している状態です。この画面では保存内容を読み直して照合しません。";
    static constexpr const char* kChecking = "空き容量を確認中…";
    static constexpr const char* kRefresh = "空き容量を更新";
    static constexpr const char* kFreeSuffix = " の空き（目安）";
    static constexpr const char* kPathsNote = "表示したパスはこの画面だけの情報です。「診断情報を保存…」には含みません。";
    static constexpr const char* kLightroomNote =
        "受け取った応答に基づく表示です。前回の成功と現在の連携状態を分けて確認します。";
    static constexpr const char* kRecoveryButton = "保存・復旧の手順";
    static constexpr const char* kSupportButton = "連携で困ったとき";
    // The Lightroom panel is drawn again this often while the screen is up.
    static constexpr std::chrono::milliseconds kLightroomRedraw{2000};

    // The requests of the project open now (the store's storage requests
    // without a given configuration).
    using Requests = std::function<std::vector<StorageDiagnosticRequest>()>;

    // `openGuide` opens a guide in the help centre. The reader is the screen's
    // own for its whole life.
    HelpDiagnosticsScreen(StorageDiagnosticReader::Services services, Requests requests,
                          std::function<void(HelpTopic)> openGuide);

    StorageDiagnosticReader& reader() noexcept { return reader_; }
    const StorageDiagnosticReader& reader() const noexcept { return reader_; }

    // The screen came on screen with `project` open (none without a project).
    void appeared(const std::optional<platform::Uuid>& project);
    // The open project may have changed: a new one cancels the running
    // refresh and starts another.
    void projectChanged(const std::optional<platform::Uuid>& project);
    // "空き容量を更新"; nothing while a refresh runs.
    void refreshPressed();
    bool canRefresh() const { return !reader_.isLoading(); }
    // The screen went away: a running refresh publishes nothing.
    void disappeared();

    void openRecoveryGuide() { openGuide_(HelpTopic::recovery); }
    void openSupportGuide() { openGuide_(HelpTopic::support); }

    // Section 1: the unconfirmed-choices line, shown only while choices wait for Enter.
    static std::optional<std::string> unconfirmedChoicesLine(const HelpDiagnosticsState& state);
    // Section 2.
    std::optional<std::string> loadingLine() const;
    std::vector<StorageRowView> storageRows() const;
    // The time of day of the last check ("9:05"), in this computer's time zone.
    std::optional<std::string> checkedTimeText() const;

    static StorageRowView rowView(const StorageDiagnosticRow& row);

private:
    void start();

    StorageDiagnosticReader reader_;
    Requests requests_;
    std::function<void(HelpTopic)> openGuide_;
    std::optional<platform::Uuid> project_;
    std::shared_ptr<StorageDiagnosticReader::Refresh> projectRefresh_;
};

// The byte count as a file size is written for a user: powers of 1,000 (KB,
// MB, GB, TB, PB), no fraction for KB, one for MB, two above, trailing zeros
// dropped ("512 バイト", "12 KB", "1.5 MB", "12.34 GB"). Locale-independent.
std::string byteCountText(std::int64_t bytes);

// "9:05" for nine past nine: hours without a leading zero, two-digit minutes.
std::string timeOfDayText(int hour, int minute);

}  // namespace selvarin
