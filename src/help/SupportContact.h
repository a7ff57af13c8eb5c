// The way to the maker's contact form: its address, a setting of the build
// (SELVARIN_SUPPORT_URL, written into the release information), and the
// contact item of the help centre's support guide and release information
// page (a button, the address itself and a note that nothing is sent by
// itself). A build without an address says there is none. The application
// menu's contact item opens the same address with the same failure text.
// Main thread only for `open`; the rest is pure.
#pragma once

#include "help/HelpCentreHost.h"
#include "platform/Json.h"
#include "workspace/shell/ShellSeams.h"

#include <optional>
#include <string>

namespace selvarin {

namespace SupportContact {

// The contact form's address from the release information `information`:
// its "SelvarinSupportURL" when that passes the https rule of the release
// links; none for a build without one.
std::optional<std::string> address(const platform::Json& information);

// Said instead of the address, and as the button's help, when the build has
// none: the same words as the menu's item.
inline constexpr const char* kNone = ShellHelpSeam::kNoSupportContact;
// Before the address under the button.
inline constexpr const char* kAddressPrefix = "問い合わせ先：";

}  // namespace SupportContact

struct SupportContactItem {
    static constexpr const char* kIdentifier = "selvarin.supportContact";
    static constexpr const char* kOpenTitle = "Selvarinに問い合わせる…";
    static constexpr const char* kOpenIdentifier = "selvarin.supportContact.open";
    static constexpr const char* kOpenTooltip = "このアプリ専用の問い合わせフォームをブラウザで開きます。";
    static constexpr const char* kNote =
        "ブラウザで専用フォームを開きます。写真・採否・編集・診断情報は自動送信しません。"
        "お問い合わせ内容の入力と送信は、フォームで行います。";
    static constexpr const char* kOpenFailed =
        "問い合わせフォームを開けませんでした。ヘルプの「困ったとき」に記載したURLをブラウザで開いてください。";

    // The button waits while a file operation runs or a project is being
    // opened, and stays off in a build without an address.
    static bool canOpen(const HelpCentreHost& host);
    // The button's action: nothing while it may not run; otherwise the form
    // in the browser, and the failure text as the error message when the
    // desktop could not open it. Nothing is sent or attached.
    static void open(HelpCentreHost& host);
};

}  // namespace selvarin
