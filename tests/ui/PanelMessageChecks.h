// The check every folder and file dialog of the application passes: its
// explanation stands whole in a line of its own inside it, under the short
// title "フォルダを選択"; photographed in both brightness modes.
#pragma once

#include "ui/AppWindowRig.h"
#include "ui/storage/FolderPanelMessage.h"
#include "workspace/shell/ShellSession.h"

#include <QFileDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>

namespace selvarin::testing {

inline void expectWholePanelMessage(AppWindowRig& rig, QFileDialog& panel, const char* message, const std::string& name) {
    EXPECT_EQ(panel.windowTitle(), QString::fromUtf8(ui::kFolderPanelTitle)) << "the explanation is the window's title";
    auto* line = panel.findChild<QLabel*>("panelMessage");
    ASSERT_NE(line, nullptr) << "the panel has no line for its explanation";
    EXPECT_EQ(line->text().toStdString(), message);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->wordWrap());
    EXPECT_LE(line->geometry().right(), panel.width());
    EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "the explanation is cut off";
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        rig.pump();
        rig.save(panel.grab().toImage(), name + (appearance == SelvarinAppearance::light ? "-light" : "-dark"));
    }
    rig.app.session().setAppearanceMode(SelvarinAppearance::light);
    rig.pump();
}

}  // namespace selvarin::testing
