// The welcome screen shown while no project is open: its texts and figures in
// order, its three actions, and why the last project was not reopened at
// launch. No state of its own. Main thread only.
#pragma once

#include <optional>
#include <string>

namespace selvarin {

class ProjectOpening;
class StoreCore;

struct WelcomeScreenModel {
    static constexpr const char* kSymbol = "square.stack.3d.up.fill";
    static constexpr const char* kProductName = "Selvarin";
    static constexpr const char* kSubtitle = "その一枚を、迷わず。";
    static constexpr const char* kTagline = "並べて、目元まで確かめて、選ぶ。\n同期虫眼鏡で、写真選びを心地よく。";
    static constexpr const char* kOpenFolder = "写真フォルダを開く…";
    static constexpr const char* kTrySample = "サンプルを試す";
    static constexpr const char* kShowGuide = "使い方を表示";
    // The three labels of the feature row with their symbols.
    static constexpr const char* kFeatures[3][2] = {
        {"原寸で比較", "viewfinder"},
        {"採否を自動保存", "checkmark.circle"},
        {"採用写真を書き出し", "square.and.arrow.up"},
    };
    static constexpr const char* kNote = "フォルダを開くだけでは元写真は移動・変更されません。";
    static constexpr int kSymbolSize = 54;
    static constexpr int kProductNameSize = 52;
    static constexpr int kMaximumWidth = 620;
    static constexpr int kPadding = 48;
    static constexpr int kSpacing = 24;

    // The folder chooser of project opening.
    static void openFolder(ProjectOpening& opening);
    // The sample project among the application's resources.
    static void trySample(ProjectOpening& opening);
    // The reopening of the last project at launch was refused: its message
    // (the reason included), while no project is open; none otherwise.
    static std::optional<std::string> restoreNotice(const StoreCore& core, const ProjectOpening& opening);
};

}  // namespace selvarin
