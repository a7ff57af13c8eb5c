// The settings' group "ファイル管理・明示保存" with its organisation entry,
// drawn from its model: the button "整理予定を確認…" and, for the sample
// project, the orange note that it is read-only. It follows the store: the
// entry redraws on every published change. Main thread only.
#pragma once

#include "workspace/settings/SettingsOrganizationModel.h"

#include <QGroupBox>

#include <cstdint>

class QLabel;
class QPushButton;

namespace selvarin::ui {

class SettingsOrganizationSection final : public QGroupBox {
    Q_OBJECT
public:
    // `store` and `output` must outlive the section.
    SettingsOrganizationSection(StoreCore& core, ShellOutputSeam& output, QWidget* parent = nullptr);
    ~SettingsOrganizationSection() override;
    void refresh();

private:
    StoreCore& core_;
    SettingsOrganizationModel model_;
    QPushButton* prepare_ = nullptr;
    QLabel* sampleNote_ = nullptr;
    std::uint64_t observer_ = 0;
};

}  // namespace selvarin::ui
