// The way to the maker's contact form: its address, fixed when the
// application is built, and the contact item of the help centre's support
// guide and release information page (a button and a note that nothing is
// sent by itself). The application menu's contact item opens the same address
// with the same failure text. Main thread only for `open`; the rest is pure.
#pragma once

#include "help/HelpCentreHost.h"

namespace selvarin {

namespace SupportContact {

// The contact form of this application; the support guide gives the same address.
inline constexpr const char* kURL = "https://selvarin.app/support/contact";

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

    // The button waits while a file operation runs or a project is being opened.
    static bool canOpen(const HelpCentreHost& host);
    // The button's action: nothing while it may not run; otherwise the form
    // in the browser, and the failure text as the error message when the
    // desktop could not open it. Nothing is sent or attached.
    static void open(HelpCentreHost& host);
};

}  // namespace selvarin
