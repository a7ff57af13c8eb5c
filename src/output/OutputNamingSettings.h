// The rules behind the naming settings sheet: which of its three ways a
// project's settings stand for (the original names, a composed rule, or an
// older project's naming left as it is), the parts and examples it offers,
// the first copy names it shows, and applying a choice through the store's
// settings path with the read-back that confirms it landed. The sheet never
// renames or touches a file. Pure functions but for `apply` and `saveAndCheck`,
// which work through the OutputNamingHost; main thread for those.
#pragma once

#include "model/OutputNamingOptions.h"
#include "model/ProjectRecord.h"
#include "model/ProjectSettings.h"
#include "model/RawTextEnum.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace selvarin {

enum class OutputNamingMode { original, custom, legacy };

template <>
struct RawTextEnum<OutputNamingMode> {
    static constexpr std::array<std::pair<OutputNamingMode, std::string_view>, 3> cases{{
        {OutputNamingMode::original, "original"},
        {OutputNamingMode::custom, "custom"},
        {OutputNamingMode::legacy, "legacy"},
    }};
};

// What applying a naming choice asks of the application: the open project,
// the single settings path and whether the last save is confirmed. The
// store's slice of the settings implements it. Main thread only.
class OutputNamingHost {
public:
    virtual ~OutputNamingHost() = default;
    // The open project; null while none is open.
    virtual const ProjectRecord* project() const = 0;
    // Applies `change` to the settings through the store's one settings path,
    // synchronously (it does nothing for an equal value, or while the save is
    // unconfirmed).
    virtual void updateSettings(const std::function<void(ProjectSettings&)>& change) = 0;
    virtual bool hasUnconfirmedSave() const = 0;
};

namespace OutputNamingSettings {

// `renameTemplate` of settings this sheet wrote.
inline constexpr const char* kCustomMarker = "custom-v1";

inline constexpr const char* kPickerTitle = "写真の名前";
// The label of each way in the picker.
const char* label(OutputNamingMode mode);

// The palette "パーツを末尾に追加", in its order; each entry appends "{part}".
inline constexpr const char* kPaletteTitle = "パーツを末尾に追加";
inline constexpr std::array<const char*, 8> kParts = {"元の名前", "案件名",   "撮影日",     "撮影日時",
                                                      "撮影時刻", "カメラ", "カメラ個体", "連番"};
// The palette's last entry and what it appends.
inline constexpr const char* kEightDigitSerialLabel = "連番（この位置だけ8桁）";
inline constexpr const char* kEightDigitSerialPart = "{連番:8}";

// The examples menu "組み合わせ例": each sets the template only.
struct NamingExample {
    const char* label;
    const char* templateText;
};
inline constexpr const char* kExamplesTitle = "組み合わせ例";
inline constexpr std::array<NamingExample, 4> kExamples = {{
    {"元の名前＋採用＋連番", "{元の名前}_採用_{連番}"},
    {"案件名＋連番", "{案件名}_{連番}"},
    {"撮影日時＋連番", "{撮影日時}_{連番}"},
    {"元の名前だけ", "{元の名前}"},
}};

inline constexpr const char* kPreviewTitle = "コピー名の例";
inline constexpr const char* kNoProjectPreview = "案件を開くと表示されます";
inline constexpr const char* kNothingKeptPreview = "採用写真を選ぶと表示されます";
inline constexpr const char* kApplied = "命名設定を保存しました。次のコピー予定に適用されます。";
inline constexpr const char* kNotApplied = "設定を保存できませんでした。保存状態を確認してください。";

// The way `settings` stand for: custom when renaming with the sheet's marker,
// legacy when renaming under any other template, else original.
OutputNamingMode modeOf(const ProjectSettings& settings);
// The legacy way is offered only while the settings in effect stand for it.
bool offersLegacy(const ProjectSettings& settings);
// The rule the sheet edits: the settings' own, else the default rule.
OutputNamingOptions optionsOf(const ProjectSettings& settings);

// The template with "{", `part` and "}" appended at its end.
std::string withPart(std::string_view templateText, std::string_view part);

// The preview lines: the first three kept photos in capture order (an undated
// photo after every dated one, equal times by current path), "<original> →
// <new name>" each, the RAW and JPEG of one shot under one ordinal; the
// rule's own error message instead of the lines when naming fails; the fixed
// texts without a project or without a kept photo.
std::string preview(const ProjectRecord* project, OutputNamingMode mode, const OutputNamingOptions& options);

// The rule applying `mode` writes: `options` when composing, the original
// name ("{元の名前}", 1, 4, 1) otherwise.
OutputNamingOptions writtenRule(OutputNamingMode mode, const OutputNamingOptions& options);

// Applies `mode` and `options` to `settings` as the sheet writes them; the
// output mode is never touched.
void applyTo(ProjectSettings& settings, OutputNamingMode mode, const OutputNamingOptions& options);

// Whether the settings read back from the open project show what applying
// wrote, with the save confirmed.
bool landed(const ProjectRecord* project, OutputNamingMode mode, const OutputNamingOptions& options,
            bool unconfirmedSave);

struct Applied {
    bool saved = false;
    std::string message;  // the status line under the buttons
};

// Applies the choice through `host`: a composed rule is validated and tried on
// the project's first photo first (its error is the message, nothing is
// written); then the settings change, and the read-back decides the message.
Applied apply(OutputNamingHost& host, OutputNamingMode mode, const OutputNamingOptions& options);

// "設定を保存してコピー予定を確認…": in the legacy way the plan is asked for at once
// and the settings stay; otherwise only once `apply` has saved. Returns the
// status line to show, none when it stays as it was.
std::optional<std::string> saveAndCheck(OutputNamingHost& host, OutputNamingMode mode,
                                        const OutputNamingOptions& options,
                                        const std::function<void()>& requestPreview);

// The whole number typed into the counter's start or increment field: an
// optional sign and decimal digits, half- or full-width, with white space at
// either end and commas between the digits allowed ("1,000"). The range is
// the rule's validation's to judge, not this reading's. None for anything else
// (an empty field, letters, a fraction, a number beyond 64 bits).
std::optional<std::int64_t> wholeNumber(std::string_view text);

}  // namespace OutputNamingSettings
}  // namespace selvarin
