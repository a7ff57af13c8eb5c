// The last recovery snapshot a persistence service wrote and read back, kept
// so that the next snapshot is composed without encoding again the undo and
// redo entries that did not change: the snapshot is encoded once with both
// histories empty (the header), each entry is encoded alone or its bytes are
// copied from the last file, and the entries are spliced into the header's two
// empty arrays. The result is the same text a full encoding gives.
//
// `Traits` supplies the record types and the coder:
//   using Snapshot; using Entry;
//   static std::vector<Entry>& undo(Snapshot&), redo(Snapshot&) (and const forms);
//   static platform::Uuid id(const Entry&);
//   static std::string encode(const Snapshot&), encode(const Entry&)  (compact, sorted keys);
//   static std::optional<Snapshot> validate(std::string_view bytes, const std::string& path);
// A plain value with no lock: its owner reads and replaces it only while it
// holds the recovery write lock.
#pragma once

#include "platform/Uuid.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/RecordSizeLimitExceeded.h"
#include "storage/persistence/StateMigration.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace selvarin {

template <class Traits>
struct RecoveryEncodingCache {
    using Snapshot = typename Traits::Snapshot;
    using EntryValue = typename Traits::Entry;

    struct Entry {
        EntryValue value;
        std::int64_t lower = 0;  // offset of the object's "{" in `bytes`
        std::int64_t upper = 0;  // one past its "}"
    };

    struct Save {
        std::filesystem::path url;
        std::string bytes;
        Snapshot header;  // as validated back, both histories empty
        std::unordered_map<platform::Uuid, Entry> entries;
    };

    // What one `prepare` did, for callers that measure it.
    struct Statistics {
        std::size_t reused = 0;
        std::size_t encoded = 0;
        std::size_t checked = 0;
    };

    std::optional<Save> last;

    // The bytes (and the save to keep once they are verified on disk) of
    // `snapshot` for the file `url`. `previouslyValidated` lists entries known
    // to decode. Changes nothing in the cache. Throws the encoder's and the
    // validation's errors, AccessFailure::identity when the validation gives no
    // snapshot, RecordSizeLimitExceeded for a file over 128 MiB, AccessFailure::invalidPath for a header
    // marker that is missing or not unique.
    Save prepare(const Snapshot& snapshot, const std::filesystem::path& url,
                 const std::vector<EntryValue>& previouslyValidated, Statistics* statistics = nullptr) const {
        Statistics counts;
        const Save* reusable = (last && last->url == url) ? &*last : nullptr;

        std::unordered_map<platform::Uuid, const EntryValue*> validated;
        validated.reserve(previouslyValidated.size());
        for (const auto& entry : previouslyValidated) validated.emplace(Traits::id(entry), &entry);

        std::vector<std::string> checkBytes;  // encodings of the entries still to check, in history order
        std::uint64_t runningSize = 0;
        using Piece = std::pair<const EntryValue*, std::string>;
        const auto step = [&](const std::vector<EntryValue>& history) {
            std::vector<Piece> pieces;
            pieces.reserve(history.size());
            for (const auto& entry : history) {
                const platform::Uuid id = Traits::id(entry);
                std::string bytes;
                bool reused = false;
                if (reusable) {
                    const auto it = reusable->entries.find(id);
                    if (it != reusable->entries.end() && it->second.value == entry) {
                        bytes.assign(reusable->bytes, static_cast<std::size_t>(it->second.lower),
                                     static_cast<std::size_t>(it->second.upper - it->second.lower));
                        reused = true;
                        ++counts.reused;
                    }
                }
                if (!reused) {
                    bytes = Traits::encode(entry);
                    ++counts.encoded;
                    const auto known = validated.find(id);
                    if (known == validated.end() || !(*known->second == entry)) checkBytes.push_back(bytes);
                }
                runningSize += bytes.size() + 1;
                if (runningSize > StateMigration::kMaxRecordBytes) throw RecordSizeLimitExceeded();
                pieces.emplace_back(&entry, std::move(bytes));
            }
            return pieces;
        };
        std::vector<Piece> undoPieces = step(Traits::undo(snapshot));
        std::vector<Piece> redoPieces = step(Traits::redo(snapshot));
        counts.checked = checkBytes.size();

        Snapshot header = snapshot;
        Traits::undo(header).clear();
        Traits::redo(header).clear();
        const std::string headerBytes = Traits::encode(header);
        struct Insertion {
            std::size_t offset;
            std::vector<Piece>* pieces;
        };
        const std::size_t undoOffset = markerEnd(headerBytes, "\"undoHistory\":[]");
        std::array<Insertion, 2> insertions{
            Insertion{undoOffset, &undoPieces},
            Insertion{markerEnd(headerBytes, "\"redoHistory\":[]"), &redoPieces},
        };
        std::stable_sort(insertions.begin(), insertions.end(),
                         [](const Insertion& a, const Insertion& b) { return a.offset < b.offset; });
        if (headerBytes.size() + runningSize > StateMigration::kMaxRecordBytes) throw RecordSizeLimitExceeded();

        // The check snapshot is the header with the entries to check as its undo
        // history; its text is the header's with those entries spliced in, the
        // same text encoding it would give, so the header is encoded only once.
        std::string check;
        std::size_t checkSize = headerBytes.size();
        for (const auto& bytes : checkBytes) checkSize += bytes.size() + 1;
        check.reserve(checkSize);
        check.append(headerBytes, 0, undoOffset);
        for (std::size_t i = 0; i < checkBytes.size(); ++i) {
            if (i != 0) check.push_back(',');
            check.append(checkBytes[i]);
        }
        check.append(headerBytes, undoOffset, std::string::npos);
        auto validatedHeader = Traits::validate(check, "Projects/" + url.filename().string());
        if (!validatedHeader) throw AccessFailure::identity();
        Traits::undo(*validatedHeader).clear();

        Save save{url, {}, std::move(*validatedHeader), {}};
        save.bytes.reserve(headerBytes.size() + runningSize);
        save.entries.reserve(undoPieces.size() + redoPieces.size());
        std::size_t cursor = 0;
        for (const auto& insertion : insertions) {
            save.bytes.append(headerBytes, cursor, insertion.offset - cursor);
            bool first = true;
            for (auto& [entry, bytes] : *insertion.pieces) {
                if (!first) save.bytes.push_back(',');
                first = false;
                const auto lower = static_cast<std::int64_t>(save.bytes.size());
                save.bytes.append(bytes);
                const auto upper = static_cast<std::int64_t>(save.bytes.size());
                save.entries.insert_or_assign(Traits::id(*entry), Entry{*entry, lower, upper});
            }
            cursor = insertion.offset;
        }
        save.bytes.append(headerBytes, cursor, std::string::npos);
        if (statistics) *statistics = counts;
        return save;
    }

private:
    // The offset of the "]" that closes the one occurrence of `marker`.
    static std::size_t markerEnd(const std::string& header, std::string_view marker) {
        const std::size_t first = header.find(marker);
        if (first == std::string::npos) throw AccessFailure::invalidPath();
        if (header.find(marker, first + 1) != std::string::npos) throw AccessFailure::invalidPath();
        return first + marker.size() - 1;
    }
};

}  // namespace selvarin
