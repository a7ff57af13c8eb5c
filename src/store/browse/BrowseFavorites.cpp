/*
 * Loads, edits and stores a list of named presets through a reader and a writer handed over at
 * construction. The reader runs once, in the constructor, and a failure there sets blocked_, which
 * save and remove test first. Both edits build a complete new list and hand it to persist, which
 * encodes it, writes it and then replaces presets_. Failures travel up as exceptions to save or
 * remove, which turn them into message_ and false.
 */
#include "store/browse/BrowseFavorites.h"

#include "model/BrowseFavoritesArchive.h"
#include "model/BrowseFilterFailure.h"
#include "model/TextCase.h"
#include "platform/Json.h"
#include "storage/persistence/BrowseFavoritesFile.h"

#include <algorithm>
#include <exception>

namespace selvarin {

BrowseFavorites::BrowseFavorites(const Reader& read, Writer write) : write_(std::move(write)) {
    try {
        const std::optional<std::string> stored = read();
        // Nothing stored is no fault: blocked_ stays false, so the first save can create the
        // archive.
        if (!stored) return;
        presets_ = BrowseFavoritesArchive::decode(*stored);
    } catch (const std::exception&) {
        // Whatever the fault, the stored value stays as it is for a later
        // version or a repair by hand, and nothing overwrites it in this run.
        presets_.clear();
        blocked_ = true;
        message_ = BrowseFilterFailure::corrupt().description();
    }
}

std::unique_ptr<BrowseFavorites> BrowseFavorites::atFile(platform::FileSystem& files, const std::filesystem::path& file,
                                                         Writer writer) {
    // The writer runs at later saves, so `files` is held by reference and must outlive the
    // returned object, while the path is copied.
    if (!writer) writer = [&files, file](const std::string& bytes) { BrowseFavoritesFile::write(files, bytes, file); };
    return std::make_unique<BrowseFavorites>([&files, file] { return BrowseFavoritesFile::read(files, file); },
                                             std::move(writer));
}

std::unique_ptr<BrowseFavorites> BrowseFavorites::unsaved() {
    // The reader reports nothing stored rather than throwing, so the store is not blocked: a save
    // still runs its checks and then fails in the writer with a message.
    return std::make_unique<BrowseFavorites>([] { return std::optional<std::string>(); },
                                             [](const std::string&) { throw BrowseFilterFailure::storage(); });
}

std::vector<BrowsePreset> BrowseFavorites::presets(BrowseScope scope) const {
    std::vector<BrowsePreset> out;
    for (const auto& preset : presets_)
        if (preset.value.scope == scope) out.push_back(preset);
    return out;
}

bool BrowseFavorites::save(std::string_view name, const BrowsePresetValue& value) {
    if (blocked_) return false;
    try {
        value.metadata.validated();
        if (!value.hasKnownChoices()) throw BrowseFilterFailure::invalid();
        const std::string trimmed = text::trimmedWhiteSpace(name);
        if (!BrowseFavoritesArchive::isValidName(trimmed)) throw BrowseFilterFailure::name();

        // The edit is made on a copy, so an exception further down leaves presets_ as it was.
        std::vector<BrowsePreset> next = presets_;
        const auto same = std::find_if(next.begin(), next.end(), [&](const BrowsePreset& preset) {
            // The scope is part of the match, so both screens can hold a favourite of the same
            // name.
            return preset.value.scope == value.scope && BrowseFavoritesArchive::sameName(preset.name, trimmed);
        });
        if (same != next.end()) {
            same->name = trimmed;
            same->value = value;
        } else {
            // The limit is tested for a new name only; a full screen can still overwrite one of
            // its favourites.
            const auto inScope = std::count_if(next.begin(), next.end(), [&](const BrowsePreset& preset) {
                return preset.value.scope == value.scope;
            });
            if (static_cast<std::size_t>(inScope) >= BrowseFavoritesArchive::kMaxPresetsPerScope)
                throw BrowseFilterFailure::full();
            next.push_back(BrowsePreset{platform::Uuid::random(), trimmed, value});
        }
        persist(std::move(next));
        message_ = kSavedMessage;
        return true;
    } catch (const std::exception& error) {
        message_ = error.what();
        return false;
    }
}

bool BrowseFavorites::remove(const platform::Uuid& id) {
    if (blocked_) return false;
    try {
        std::vector<BrowsePreset> next;
        std::copy_if(presets_.begin(), presets_.end(), std::back_inserter(next),
                     [&](const BrowsePreset& preset) { return preset.id != id; });
        persist(std::move(next));
        message_ = kRemovedMessage;
        return true;
    } catch (const std::exception& error) {
        message_ = error.what();
        return false;
    }
}

void BrowseFavorites::persist(std::vector<BrowsePreset> presets) {
    std::string bytes;
    try {
        bytes = BrowseFavoritesArchive::encode(presets);
    } catch (const platform::JsonEncodingError&) {
        // Text that is not UTF-8 cannot be stored; the user sees it as a bad entry.
        throw BrowseFilterFailure::invalid();
    }
    // Tested before write_, so an oversized archive never replaces the stored one.
    if (bytes.size() > BrowseFavoritesArchive::kMaxBytes) throw BrowseFilterFailure::invalid();
    write_(bytes);
    // Must follow write_: if the writer throws, the list in memory still equals the one last
    // stored or loaded.
    presets_ = std::move(presets);
}

}  // namespace selvarin
