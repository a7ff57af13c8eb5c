// The user's favourite naming rules, kept under a name each in the user
// preferences ("Selvarin.OutputNamingPresets.v1": UTF-8 JSON text of an array
// of {"id", "title", "options"}, oldest first, at most 30), shared by every
// project. Every read decodes the stored text afresh, element by element: a
// damaged element is left out of the list but kept in the text as it stands,
// and a text that cannot be read at all is never written over. Safe for
// concurrent use as far as the preference store is; the sheet uses it on the
// main thread.
#pragma once

#include "model/OutputNamingOptions.h"
#include "platform/PreferenceStore.h"
#include "platform/Uuid.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

// One favourite: a new id for every save, the name the user gave (trimmed, at
// most 60 characters) and the whole rule.
struct SavedOutputName {
    platform::Uuid id;
    std::string title;
    OutputNamingOptions options;

    friend bool operator==(const SavedOutputName&, const SavedOutputName&) = default;
};

class OutputNamingFavorites {
public:
    static constexpr const char* kKey = "Selvarin.OutputNamingPresets.v1";
    static constexpr std::size_t kMaxFavorites = 30;
    static constexpr std::size_t kMaxTitleCharacters = 60;
    // Stored texts beyond this are not read (and so never written over).
    static constexpr std::size_t kMaxStoredBytes = 1048576;
    static constexpr const char* kSaved = "組み合わせ例に登録しました。案件へ使うには「適用」を押してください。";
    static constexpr const char* kUnreadable =
        "登録済みのよく使う設定を読み取れません。上書きせずに残しています。設定ファイルを確認してください。";
    static constexpr const char* kTitlePlaceholder = "よく使う設定の名前";
    static constexpr const char* kSaveButton = "設定を登録";
    static constexpr const char* kRemoveMenu = "登録を削除";

    // `defaults` must outlive this object.
    explicit OutputNamingFavorites(platform::PreferenceStore& defaults) : defaults_(defaults) {}

    // The favourites that decode, in stored order; none when the text cannot
    // be read as an array.
    std::vector<SavedOutputName> saved() const;

    // Whether a favourite can be saved under `title`: not empty once white
    // space and line breaks are trimmed.
    static bool canSave(std::string_view title);
    // The title a favourite is saved under: trimmed, cut to 60 user-perceived
    // characters.
    static std::string savedTitle(std::string_view title);

    // Saves the rule as a favourite: the rule must validate (its message is
    // returned, nothing stored); a favourite of the same title (canonically
    // equivalent) is replaced by the new one at the end, with a new id, and
    // only the last 30 are kept. Returns the status line: kSaved, the rule's
    // message, or kUnreadable when the stored text cannot be read (it is left
    // as it is). Writes the preferences.
    std::string save(std::string_view title, const OutputNamingOptions& options);

    // Removes the favourite of `id`; the rest, and any damaged element, stay.
    // Nothing is written when the stored text cannot be read.
    void remove(const platform::Uuid& id);

private:
    platform::PreferenceStore& defaults_;
};

}  // namespace selvarin
