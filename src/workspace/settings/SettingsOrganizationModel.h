// The settings' entry to the first organisation of the photo folder, without
// drawing: the button "整理予定を確認…" in the group "ファイル管理・明示保存",
// disabled for the read-only sample project, which also gets its note. The
// button asks the keep-copy and organisation slice for the organisation plan; once made, the
// plan brings up its confirmation sheet in the settings' place. Refusals are
// the preparation's own. No state of its own. Main thread only.
#pragma once

#include <optional>
#include <string>

namespace selvarin {

class StoreCore;
class KeepCopyControls;

struct SettingsOrganizationContent {
    bool enabled = true;                    // not for the sample project
    std::optional<std::string> sampleNote;  // the sample project only
    friend bool operator==(const SettingsOrganizationContent&, const SettingsOrganizationContent&) = default;
};

class SettingsOrganizationModel {
public:
    static constexpr const char* kGroupTitle = "ファイル管理・明示保存";
    static constexpr const char* kPrepare = "整理予定を確認…";
    static constexpr const char* kSampleNote = "サンプルは読み取り専用です。";

    // `core` and `output` must outlive the model.
    SettingsOrganizationModel(StoreCore& core, KeepCopyControls& output) : core_(core), output_(output) {}

    SettingsOrganizationContent content() const;
    // Prepares the organisation plan; nothing while the entry is disabled.
    void prepare();

private:
    StoreCore& core_;
    KeepCopyControls& output_;
};

}  // namespace selvarin
