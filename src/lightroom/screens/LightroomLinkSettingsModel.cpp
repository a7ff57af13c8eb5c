/*
 * Builds what the Lightroom settings screen shows and passes the user's changes on to the link.
 * The content is put together afresh from the link's state, its export state and the store core on
 * each call, so a change shows once the content is asked for again. Switches and commands go
 * straight to the link, while changes to a single setting go through one helper that hands over
 * the whole set of settings.
 */
#include "lightroom/screens/LightroomLinkSettingsModel.h"

#include "lightroom/store/LightroomLink.h"
#include "store/core/StoreCore.h"

namespace selvarin::lightroom {

// The value -1 stands for leaving Lightroom's rating as it is, and is offered only with
// allowPreserve; that makes seven choices instead of six.
std::vector<LightroomStarChoice> LightroomLinkSettingsModel::starChoices(bool allowPreserve) {
    std::vector<LightroomStarChoice> out;
    if (allowPreserve) out.push_back({-1, "Lightroomの評価を変更しない"});
    out.push_back({0, "星なし（0）"});
    std::string stars;
    for (std::int64_t count = 1; count <= 5; ++count) {
        // The label grows by one star a round, so the choice with the value 3 reads "★★★".
        stars += "★";
        out.push_back({count, stars});
    }
    return out;
}

std::string LightroomLinkSettingsModel::modeLabel(LightroomLinkMode mode) {
    switch (mode) {
        case LightroomLinkMode::flags: return "フラグ";
        case LightroomLinkMode::stars: return "星";
        case LightroomLinkMode::both: return "フラグと星";
    }
    // Reached only by a value outside the three modes. As the switch has no default, a compiler
    // that checks enumerations can point out a mode added later.
    return "";
}

LightroomLinkSettingsContent LightroomLinkSettingsModel::content() const {
    const LightroomLinkState& state = link_.state();
    const StoreCore& core = link_.core();
    LightroomLinkSettingsContent out;
    out.autoEnabled = state.autoEnabled;
    out.onlyWhileInteracting = state.onlyWhileInteracting;
    out.interactionToggleEnabled = state.autoEnabled;
    if (!out.interactionToggleEnabled) out.interactionToggleReason = LightroomSettingsTexts::kNeedsAutoReason;
    out.folderButton = state.folderPath.empty() ? LightroomSettingsTexts::kChooseFolder
                                                : LightroomSettingsTexts::kChangeFolder;
    if (!state.folderPath.empty()) out.folderPath = state.folderPath;
    const LightroomLinkSettings& settings = state.settings;
    out.mode = settings.mode;
    // With flags alone the list of pickers stays empty; the star values themselves remain in the
    // settings and show again when the mode changes.
    if (settings.mode != LightroomLinkMode::flags) {
        // The member pointer serves twice: it reads the current value here, and it travels with
        // the row so that setStars can write to the same setting.
        const auto picker = [&](const char* title, std::int64_t LightroomLinkSettings::*field, bool allowPreserve) {
            out.starPickers.push_back({title, field, starChoices(allowPreserve), settings.*field});
        };
        picker("採用", &LightroomLinkSettings::keepStars, false);
        picker("不採用", &LightroomLinkSettings::rejectStars, false);
        // Only the choices for held and unreviewed photos can leave the rating alone; kept and
        // rejected photos have to be given 0 to 5 stars.
        picker("保留", &LightroomLinkSettings::holdStars, true);
        picker("未確認", &LightroomLinkSettings::unreviewedStars, true);
    }
    out.preserveExisting = settings.preserveExisting;
    out.addMissingPhotos = settings.addMissingPhotos;
    const LightroomExportState& exported = link_.exportState();
    out.exportButton = exported.busy ? LightroomSettingsTexts::kExportBusy : LightroomSettingsTexts::kExport;
    // Exporting does not depend on the automatic link, unlike reflectNow, which needs both the
    // link switched on and an open project.
    out.exportEnabled = core.project() && !core.isBundledSample() && !core.openRequest().isOpeningProject &&
                        !core.isFileOperationRunning() && !exported.busy;
    if (!exported.status.empty()) out.exportStatus = exported.status;
    out.reflectNowEnabled = state.autoEnabled && core.project().has_value();
    return out;
}

template <class Edit>
void LightroomLinkSettingsModel::edit(Edit change) {
    // The change is made on a copy, and the link's state is altered only through
    // setLightroomSettings. The other settings go back with the values they have at this moment.
    LightroomLinkSettings settings = link_.state().settings;
    change(settings);
    link_.setLightroomSettings(settings);
}

void LightroomLinkSettingsModel::setAutoEnabled(bool on) { link_.setLightroomAutoEnabled(on); }
void LightroomLinkSettingsModel::setOnlyWhileInteracting(bool on) { link_.setLightroomInteractionOnly(on); }
void LightroomLinkSettingsModel::chooseFolder() { link_.chooseLightroomAutoFolder(false); }
void LightroomLinkSettingsModel::setMode(LightroomLinkMode mode) {
    edit([mode](LightroomLinkSettings& s) { s.mode = mode; });
}
void LightroomLinkSettingsModel::setStars(std::int64_t LightroomLinkSettings::*field, std::int64_t stars) {
    edit([field, stars](LightroomLinkSettings& s) { s.*field = stars; });
}
void LightroomLinkSettingsModel::setPreserveExisting(bool on) {
    edit([on](LightroomLinkSettings& s) { s.preserveExisting = on; });
}
void LightroomLinkSettingsModel::setAddMissingPhotos(bool on) {
    edit([on](LightroomLinkSettings& s) { s.addMissingPhotos = on; });
}
void LightroomLinkSettingsModel::savePlugin() { link_.saveLightroomPlugin(); }
void LightroomLinkSettingsModel::exportDecisions() { link_.exportLightroomDecisions(); }
void LightroomLinkSettingsModel::reflectNow() { link_.requestExplicitLightroomSync(false); }

}  // namespace selvarin::lightroom
