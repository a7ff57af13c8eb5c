// The named browse settings saved on this computer, for the overview board
// and the face review, usable in any project. Everything read is checked:
// a stored value that cannot be read leaves the list empty and blocks every
// write for the rest of the run, so the user's earlier favourites are never
// overwritten. Every result and failure is reported in `message`. Main
// thread only; writes happen synchronously on the calling thread.
#pragma once

#include "model/BrowsePreset.h"
#include "platform/FileSystem.h"
#include "platform/Uuid.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

class BrowseFavorites {
public:
    // Gives the stored bytes, none when nothing is stored; throws when what is
    // stored cannot be read.
    using Reader = std::function<std::optional<std::string>()>;
    // Stores an encoded archive or throws; the thrown error's message is shown.
    using Writer = std::function<void(const std::string& bytes)>;

    static constexpr const char* kSavedMessage = "お気に入りを保存しました";
    static constexpr const char* kRemovedMessage = "お気に入りを削除しました";

    // Loads at once through `read`: nothing gives an empty writable store, a
    // readable archive its favourites; a throwing reader or an unreadable
    // archive gives an empty, blocked store with the `corrupt` message.
    BrowseFavorites(const Reader& read, Writer write);
    // Over the favourites file `file` (see BrowseFavoritesFile): read now,
    // written through `writer`, or BrowseFavoritesFile::write on that file
    // when `writer` is empty. Touches the disk.
    static std::unique_ptr<BrowseFavorites> atFile(platform::FileSystem& files, const std::filesystem::path& file,
                                                   Writer writer = {});
    // With nowhere to keep favourites: empty, and every write fails with `storage`.
    static std::unique_ptr<BrowseFavorites> unsaved();

    BrowseFavorites(const BrowseFavorites&) = delete;
    BrowseFavorites& operator=(const BrowseFavorites&) = delete;

    // Every favourite of both screens, in stored order (new ones last).
    const std::vector<BrowsePreset>& presets() const noexcept { return presets_; }
    // The favourites of one screen, in stored order.
    std::vector<BrowsePreset> presets(BrowseScope scope) const;
    // The last result or failure, for the filter popover.
    const std::string& message() const noexcept { return message_; }
    // True after a load that could not read the stored value.
    bool isBlocked() const noexcept { return blocked_; }

    // Stores `value` under `name` trimmed: a favourite of the same screen
    // with that name ignoring case is overwritten (keeping its id and place),
    // else a new one is appended. False, with the list and the stored value
    // unchanged, while blocked (no new message), for an invalid filter,
    // choice or name (`invalid`), for a ninth favourite of a screen (`full`)
    // or when the write fails. Touches the disk through the writer.
    bool save(std::string_view name, const BrowsePresetValue& value);
    // Stores the list without the favourite `id` (an unknown id rewrites the
    // same list). False while blocked or when the write fails.
    bool remove(const platform::Uuid& id);

private:
    // Stores `presets` and then publishes them; throws `invalid` over 65,536
    // bytes (nothing written) and the writer's failure.
    void persist(std::vector<BrowsePreset> presets);

    std::vector<BrowsePreset> presets_;
    std::string message_;
    bool blocked_ = false;
    Writer write_;
};

}  // namespace selvarin
