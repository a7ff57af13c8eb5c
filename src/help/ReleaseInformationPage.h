// The help centre's page "このアプリと更新": its lines from the release
// information, the button to the distributor's update page (offered only
// for a configured build, waiting while a file operation runs or a project is
// being opened) and its notes. The support contact item sits between the two
// dividers. Main thread only for `openUpdatePage`; the rest is pure.
#pragma once

#include "help/HelpCentreHost.h"
#include "help/ReleaseInformation.h"

#include <string>

namespace selvarin {

struct ReleaseInformationPage {
    static constexpr const char* kIdentifier = "selvarin.releaseInformation";
    static constexpr const char* kTitle = "このアプリと更新";
    static constexpr const char* kOpenWebsite = "配布・更新ページを開く";
    static constexpr const char* kOpenFlathub = "Flathubのページを開く";
    static constexpr const char* kOpenNote =
        "ボタンを押した場合だけブラウザで開きます。写真・選別記録・診断情報は送信しません。"
        "表示先のサービス自身の通信は、そのサービスの設定に従います。";
    static constexpr const char* kBeforeUpdating =
        "更新前に保存状態を確認し、写真本体と選別記録を保管してください。"
        "前の版から移る場合は、ヘルプの「導入・更新・記録の引継ぎ」を確認できます。";
    static constexpr const char* kNothingAutomatic =
        "この画面を開くだけでは、接続確認・ダウンロード・インストール・終了・再起動は行いません。";
    static constexpr const char* kOpenFailed =
        "配布元のページを開けませんでした。入手元の正式な案内を確認してください。";

    // "Selvarin 0.1.0（build 12）".
    static std::string versionLine(const ReleaseInformation& information);
    // "配布区分：サイト版".
    static std::string channelLine(const ReleaseInformation& information);
    // The button and its note are shown only for a configured build.
    static bool showsUpdateButton(const ReleaseInformation& information) { return information.configured; }
    static const char* updateButtonTitle(const ReleaseInformation& information);
    static bool canOpenUpdatePage(const HelpCentreHost& host);
    // The button's action: nothing while it may not run or without an update
    // link; otherwise the link in the browser, and the failure text as the
    // error message when the desktop could not open it.
    static void openUpdatePage(const ReleaseInformation& information, HelpCentreHost& host);
};

}  // namespace selvarin
