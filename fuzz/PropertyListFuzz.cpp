// The binary property lists a state backup carries each preference in
// (read when a backup is previewed and imported). Oracle: the structural
// check ends at once, whatever the list shares (each object is checked once)
// or however it loops; a list the decoder accepts passes the check; what
// decodes survives its own encoding, byte for byte (a NaN included); the check of a backup's
// preferences file built of the same list agrees with the decoder, and a
// value the preview accepts is one the preference store saves.
#include "FuzzSupport.h"

#include "platform/Base64.h"
#include "platform/BinaryPropertyList.h"
#include "platform/InMemoryPreferenceStore.h"
#include "storage/backup/StateBackup.h"
#include "storage/persistence/StateMigration.h"

using namespace selvarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text(data, size);
    const bool structured = StateMigration::isPropertyList(bytes);
    std::optional<platform::PreferenceValue> value;
    try {
        value = platform::decodeBinaryPropertyList(bytes);
    } catch (const platform::PropertyListError&) {
        // Refused by the decoder.
    }
    if (value && !structured && bytes.starts_with("bplist00")) fuzz::finding("a list the decoder reads fails the check");
    if (value) {
        // Compared by bytes: a NaN a list may hold never equals itself as a value.
        std::string encoded;
        try {
            encoded = platform::encodeBinaryPropertyList(*value);
        } catch (const platform::PropertyListError&) {
            fuzz::finding("a decoded list cannot be encoded (its strings are to be UTF-8)");
        }
        std::string again;
        try {
            again = platform::encodeBinaryPropertyList(platform::decodeBinaryPropertyList(encoded));
        } catch (const platform::PropertyListError&) {
            fuzz::finding("an encoded list is refused by its own decoder");
        }
        if (again != encoded) fuzz::finding("a list decoded from its own encoding writes other bytes");
    }

    // The same list as the one carried preference of a backup's "preferences.json".
    const platform::Json preferences{{"Selvarin.simpleInterface", platform::base64Encode(bytes)}};
    const std::string file = platform::writeJson(preferences, platform::JsonWriteOptions::platformDefault());
    bool previewed = true;
    try {
        StateMigration::validateRecord(file, StateMigration::kPreferencesFile);
        StateMigration::checkCarriedPreferences(file);
    } catch (const Error&) {
        previewed = false;
    }
    if (previewed) {
        const auto* dictionary = value ? value->ifDictionary() : nullptr;
        if (!value) fuzz::finding("a preference the decoder refuses passes the preview");
        if (dictionary) {
            if (const auto carried = dictionary->find("value"); carried != dictionary->end()) {
                platform::InMemoryPreferenceStore store;
                try {
                    store.setValue("Selvarin.simpleInterface", carried->second);
                } catch (const platform::PreferencesError&) {
                    fuzz::finding("a preference the preview accepts is refused by the store");
                }
            }
        }
    }
    return 0;
}
