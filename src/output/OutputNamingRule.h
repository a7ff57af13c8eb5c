// The custom naming rule of keep copies: validation of an OutputNamingOptions,
// the rendering of one photo's copy name from its template, the check of a
// finished file name, and the made-safe filter every text taken from a photo
// or the project passes before it becomes part of a file name. Pure; any thread.
#pragma once

#include "model/AssetRecord.h"
#include "model/CaptureTime.h"
#include "model/OutputNamingOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin::OutputNamingRule {

inline constexpr const char* kInvalidOptions =
    "コピー名を確認してください。桁数は1〜12、開始番号は0〜999999999999、増分は1〜999999999。フォルダの区切り文字は使えません。";
inline constexpr const char* kSerialOverflow = "連番が上限を超えます。開始番号か増分を小さくしてください。";
inline constexpr const char* kUnmatchedClose = "コピー名の } に対応する { がありません。";
inline constexpr const char* kBraces = "コピー名の括弧を確認してください。";
inline constexpr const char* kUnclosed = "コピー名の { を閉じてください。";
inline constexpr const char* kNoCaptureTime = "撮影日時がない写真があります。「元の名前」などを使ってください。";
inline constexpr const char* kBadFilename =
    "コピー名が空・長すぎる・非表示名になっています。名前を短くして確認してください。";
inline constexpr std::int64_t kMaxSerial = 999999999999;

// "{元の名前}_採用_{連番}", start 1, 4 digits, increment 1.
OutputNamingOptions defaultOptions();

// Throws OLError::unsafe(kInvalidOptions) for a field out of range, an empty
// or over-long template, or a "/", "\", line break or control character in it.
void validate(const OutputNamingOptions& options);

// The copy name of `asset` at `ordinal`, with "." and the asset's extension.
// Throws OLError::unsafe with the messages above.
std::string name(const OutputNamingOptions& options, const AssetRecord& asset, std::string_view projectName,
                 std::int64_t ordinal);

// Throws OLError::unsafe(kBadFilename) for a name that begins with ".", is
// blank, is longer than 240 bytes, holds NUL, ":" or "/".
void validateFilename(std::string_view name);

// Each "/", ":", "\", line break or ASCII control character becomes "-".
std::string madeSafe(std::string_view text);

// Whether `c` is one of the line-break characters U+000A–U+000D, U+0085, U+2028, U+2029.
bool isLineBreak(char32_t c);

// "YYYY-MM-DD_HH-MM-SS" from the camera form "YYYY:MM:DD HH:MM:SS" of the
// first 19 characters of `raw`, made safe; none for another layout.
std::optional<std::string> captureText(const std::optional<std::string>& raw);

}  // namespace selvarin::OutputNamingRule
