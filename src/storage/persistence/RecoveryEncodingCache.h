// The last recovery snapshot a persistence service wrote and read back, kept
// so that the next snapshot is composed without encoding again the elements
// that did not change. The snapshot's long lists (the project's photos and
// groups, the undo and redo entries) are spliced: the snapshot is encoded once
// with every such list empty (the header), each element is encoded alone or
// its bytes are copied from the last file when the element is the same (same
// id, equal value), and the elements are spliced into the header's empty
// arrays. The result is the same text a full encoding gives.
//
// Only what changed is checked again: the header with the elements that were
// encoded and are not known to decode spliced into their lists is validated as
// a whole record (many such elements in parts, each the header with a stretch
// of them, on several threads, each begun as soon as its elements are
// encoded). Every other element is the same value whose
// bytes passed that validation in an earlier save (or decoded from the stored
// file), and each element's validity depends on the element alone.
//
// `Traits` supplies the record types and the coder:
//   using Snapshot;   what is written (may be a view of records held elsewhere)
//   using Validated;  what the validation gives
//   using Lists = std::tuple<List...>;  each List with
//       using Element;
//       static constexpr std::string_view marker;  // the key and its empty array in the header, "\"assets\":[]"
//       static const std::vector<Element>& of(const Snapshot&), of(const Validated&);
//       static platform::Uuid id(const Element&);
//       static std::string encode(const Element&);  (compact, sorted keys)
//   static std::string encodeHeader(const Snapshot&);  (every list empty)
//   static std::optional<Validated> validate(std::string_view bytes, const std::string& path);
//   static void clearLists(Validated&);
// Lists of one element type share their reuse: an undo entry that moves to the
// redo list keeps its bytes.
// A plain value with no lock: its owner reads and replaces it only while it
// holds the recovery write lock.
#pragma once

#include "platform/ParallelChunks.h"
#include "platform/QuickWorkers.h"
#include "platform/Uuid.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/RecordSizeLimitExceeded.h"
#include "storage/persistence/RecoveryEncodingCounts.h"
#include "storage/persistence/StateMigration.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace selvarin {

template <class Traits>
struct RecoveryEncodingCache {
    using Snapshot = typename Traits::Snapshot;
    using Validated = typename Traits::Validated;
    using Lists = typename Traits::Lists;
    static constexpr std::size_t kLists = std::tuple_size_v<Lists>;
    template <std::size_t L>
    using ListAt = std::tuple_element_t<L, Lists>;
    template <std::size_t L>
    using ElementAt = typename ListAt<L>::Element;

    // One element as written: its value and where its bytes are in the file.
    template <class Element>
    struct Piece {
        std::shared_ptr<const Element> value;
        std::int64_t lower = 0;  // offset of the element's first byte in `bytes`
        std::int64_t upper = 0;  // one past its last
    };

    template <class Indices>
    struct PiecesOf;
    template <std::size_t... L>
    struct PiecesOf<std::index_sequence<L...>> {
        using type = std::tuple<std::vector<Piece<ElementAt<L>>>...>;
    };
    using AllPieces = typename PiecesOf<std::make_index_sequence<kLists>>::type;

    // A stretch of a save's bytes and where they come from.
    struct Run {
        std::size_t to = 0;
        const char* from = nullptr;
        std::size_t size = 0;
    };

    // The check of a composition's parts, each the header with a stretch of
    // one list's elements to check spliced in, validated on the workers as
    // soon as the part is made.
    class Check {
    public:
        // `place`: where the part's elements stand in the file (the rank of
        // their list there, the first one's place in it), which orders the
        // parts' errors.
        void add(std::shared_ptr<const std::string> text, std::string path,
                 std::pair<std::size_t, std::size_t> place) {
            parts_.push_back(Part{std::make_unique<platform::Beside<std::optional<Validated>>>(
                                      [text = std::move(text), path = std::move(path)] {
                                          auto validated = Traits::validate(*text, path);
                                          if (validated) Traits::clearLists(*validated);
                                          return validated;
                                      }),
                                  place});
        }
        std::size_t size() const { return parts_.size(); }
        // Waits for every part: the header as validated back, every list
        // empty. Of the parts refused, throws the error of the one that
        // stands first in the file (AccessFailure::identity for a part whose
        // validation gives no snapshot).
        Validated result() {
            std::optional<Validated> header;
            const Part* refused = nullptr;
            std::exception_ptr failure;
            for (Part& part : parts_) {
                std::optional<Validated> validated;
                std::exception_ptr error;
                try {
                    validated = part.check->get();
                    if (!validated) error = std::make_exception_ptr(AccessFailure::identity());
                } catch (...) {
                    error = std::current_exception();
                }
                if (error) {
                    if (!refused || part.place < refused->place) {
                        refused = &part;
                        failure = error;
                    }
                } else if (!header) {
                    header = std::move(validated);
                }
            }
            if (failure) std::rethrow_exception(failure);
            if (!header) throw AccessFailure::identity();
            return std::move(*header);
        }

    private:
        struct Part {
            std::unique_ptr<platform::Beside<std::optional<Validated>>> check;
            std::pair<std::size_t, std::size_t> place;
        };
        std::vector<Part> parts_;
    };

    struct Save {
        std::filesystem::path url;
        std::string bytes;  // of its full length, but filled only once it is assembled
        // Until it is assembled: where each stretch of `bytes` comes from, in
        // file order. They refer to `headerText`, to the elements encoded for
        // it (held by the cache until it composes again) and to the last
        // save's bytes: a save is assembled before the cache composes again or
        // adopts anything.
        std::vector<Run> runs;
        std::shared_ptr<const std::string> headerText;
        Validated header;  // as validated back, every list empty; once the save is settled
        // The check of what changed, while it runs beside the caller: its
        // result becomes `header` when the save is settled.
        std::shared_ptr<Check> checking;
        // The check's error once it refused: every later settle (and an
        // adopt) throws it again, so a refused save never passes as settled.
        std::exception_ptr refused;
        AllPieces pieces;  // per list, in list order
        // Per list, the pieces (place, place in the last save's list) whose
        // value is the last save's: they get it when this save is adopted.
        std::array<std::vector<std::pair<std::size_t, std::size_t>>, kLists> inherited;

        // The piece of the element `id` in list L, or none.
        template <std::size_t L>
        const Piece<ElementAt<L>>* find(const platform::Uuid& id) const {
            for (const auto& piece : std::get<L>(pieces))
                if (ListAt<L>::id(*piece.value) == id) return &piece;
            return nullptr;
        }
    };

    using Counts = RecoveryEncodingCounts;
    // What one `prepare` did, for callers that measure it: the totals and each list's own.
    struct Statistics : Counts {
        std::array<Counts, kLists> lists{};
    };

    std::optional<Save> last;

    // Makes `save` the last one. The buffer of the one it replaces is kept for
    // the next composition, so that composing a snapshot does not take (and
    // fault in) fresh memory the size of the file each time. Its pieces hold
    // a reference to every element: they are let go beside the caller.
    void adopt(Save save) {
        settle(save);
        assemble(save);
        const bool inherits = std::any_of(save.inherited.begin(), save.inherited.end(),
                                          [](const auto& list) { return !list.empty(); });
        bool whole = true;
        if (inherits) {
            // The values pass from the last save's pieces, which are let go next.
            whole = last && last->url == save.url && inheritValues(save, *last, std::make_index_sequence<kLists>{});
        }
        if (last) {
            spare_ = std::move(last->bytes);
            platform::disposeBeside(std::move(last->pieces));
        }
        // A save missing values is no base for the next one: that one decodes the file instead.
        if (whole) last = std::move(save);
        else last.reset();
    }

    // The bytes (and the save to keep once they are verified on disk) of
    // `snapshot` for the file `url`. Elements equal to those of
    // `validatedStored` (a stored snapshot that was validated whole) are known
    // to decode. Changes nothing in the cache. Throws the encoder's and the
    // validation's errors, AccessFailure::identity when the validation gives no
    // snapshot, RecordSizeLimitExceeded for a file over 128 MiB,
    // AccessFailure::invalidPath for a header marker that is missing or not unique.
    //
    // `mayDiffer`, when given, names per list (sorted; null for a list
    // compared whole) the ids of the elements that may have changed since the
    // last file. Every other element of such a list that has a piece at its
    // own place in the last file's list is taken as equal to it (id included)
    // without being compared, and noted in `assumption`: the bytes may be written at
    // once, but they hold the snapshot only once `assumption->holds()`; the
    // caller asks that before it publishes them and composes again without
    // `mayDiffer` when it does not. `assumption` refers to `snapshot`'s
    // elements and to the returned save's: it is asked while both are alive.
    using MayDiffer = std::array<const std::vector<platform::Uuid>*, kLists>;
    class Assumption;
    Save prepare(const Snapshot& snapshot, const std::filesystem::path& url, const Validated* validatedStored,
                 Statistics* statistics = nullptr, const MayDiffer* mayDiffer = nullptr,
                 Assumption* assumption = nullptr) const {
        Save save = prepareLaidOut(snapshot, url, validatedStored, statistics, mayDiffer, assumption);
        settle(save);
        assemble(save);
        return save;
    }

    // The same, with the bytes laid out but not yet put together: `pieces`
    // gives them in file order, and `assemble` fills the save's bytes (on any
    // thread, before the cache composes again or adopts). The check of what
    // changed may still be running: the bytes hold the snapshot only once
    // `settle` has returned, which the caller asks before it publishes them;
    // it throws what `prepare` would have thrown for the check.
    Save prepareLaidOut(const Snapshot& snapshot, const std::filesystem::path& url, const Validated* validatedStored,
                        Statistics* statistics = nullptr, const MayDiffer* mayDiffer = nullptr,
                        Assumption* assumption = nullptr) const {
        Composition work(snapshot, url, (last && last->url == url) ? &*last : nullptr, validatedStored, spare_,
                         sparePending_);
        if (mayDiffer && assumption) {
            work.mayDiffer = mayDiffer;
            work.assumption = assumption;
            assumption->clear();
        }
        work.run(std::make_index_sequence<kLists>{});
        if (statistics) *statistics = work.counts;
        return std::move(work.save);
    }

    // The save's bytes in file order, whether or not it is assembled.
    static std::vector<std::string_view> pieces(const Save& save) {
        if (save.runs.empty()) return {std::string_view(save.bytes)};
        std::vector<std::string_view> out;
        out.reserve(save.runs.size());
        for (const Run& run : save.runs) out.emplace_back(run.from, run.size);
        return out;
    }

    // Waits for the check of what changed and keeps its result as the save's
    // header; throws the check's error, again at each later call. Does
    // nothing twice for a save that passed.
    static void settle(Save& save) {
        if (save.refused) std::rethrow_exception(save.refused);
        if (!save.checking) return;
        const auto checking = std::move(save.checking);
        try {
            save.header = checking->result();
        } catch (...) {
            save.refused = std::current_exception();
            throw;
        }
    }

    // Puts the save's bytes together in place, a few ranges of the file at once. Does nothing twice.
    static void assemble(Save& save) {
        if (save.runs.empty()) return;
        char* const into = save.bytes.data();
        const auto& runs = save.runs;
        platform::forEachChunk(save.bytes.size(), kBytesPerCopyChunk, [&](std::size_t lower, std::size_t upper) {
            auto run = std::upper_bound(runs.begin(), runs.end(), lower,
                                        [](std::size_t at, const Run& r) { return at < r.to + r.size; });
            for (; run != runs.end() && run->to < upper; ++run) {
                const std::size_t from = std::max(lower, run->to);
                const std::size_t to = std::min(upper, run->to + run->size);
                std::memcpy(into + from, run->from + (from - run->to), to - from);
            }
        });
        save.runs.clear();
        save.headerText.reset();
    }

    // The elements a composition took as unchanged without comparing them, each beside the last file's.
    class Assumption {
    public:
        bool empty() const {
            return std::apply([](const auto&... lists) { return (lists.empty() && ...); }, taken_);
        }
        // Whether every element taken as unchanged equals the last file's, compared in a few pieces at once.
        bool holds() const {
            std::atomic<bool> equal{true};
            std::apply(
                [&equal](const auto&... lists) {
                    (platform::forEachChunk(lists.size(), kElementsPerChunk,
                                            [&](std::size_t lower, std::size_t upper) {
                                                for (std::size_t i = lower; i < upper && equal.load(); ++i)
                                                    if (!(*lists[i].first == *lists[i].second)) equal = false;
                                            }),
                     ...);
                },
                taken_);
            return equal.load();
        }

    private:
        friend struct RecoveryEncodingCache;
        template <class Indices>
        struct PairsOf;
        template <std::size_t... L>
        struct PairsOf<std::index_sequence<L...>> {
            using type = std::tuple<std::vector<std::pair<const ElementAt<L>*, const ElementAt<L>*>>...>;
        };
        void clear() {
            std::apply([](auto&... lists) { (lists.clear(), ...); }, taken_);
        }
        typename PairsOf<std::make_index_sequence<kLists>>::type taken_;
    };

private:
    // Whether every inherited value was there to pass.
    template <std::size_t... L>
    static bool inheritValues(Save& save, Save& from, std::index_sequence<L...>) {
        bool whole = true;
        (
            [&] {
                auto& pieces = std::get<L>(save.pieces);
                auto& old = std::get<L>(from.pieces);
                for (const auto& [at, source] : save.inherited[L]) {
                    if (at < pieces.size() && source < old.size() && old[source].value)
                        pieces[at].value = std::move(old[source].value);
                    else
                        whole = false;
                }
                save.inherited[L].clear();
            }(),
            ...);
        return whole;
    }

    // One element of the new snapshot on its way into the file: reused bytes
    // of the last file, or its own fresh encoding.
    template <class Element>
    struct Pending {
        const Element* element = nullptr;
        std::shared_ptr<const Element> reusedValue;  // set when reused
        std::int64_t sourceLower = 0;                // its bytes in the last file, when reused
        std::int64_t sourceUpper = 0;
        std::string encoded;  // its bytes, when not reused
        std::size_t assumedFrom = 0;  // taken as unchanged: one past its place in the last file's list
        bool reused() const { return reusedValue || assumedFrom != 0; }
    };

    template <class Indices>
    struct PendingOf;
    template <std::size_t... L>
    struct PendingOf<std::index_sequence<L...>> {
        using type = std::tuple<std::vector<Pending<ElementAt<L>>>...>;
    };
    using AllPending = typename PendingOf<std::make_index_sequence<kLists>>::type;

    struct Composition {
        Composition(const Snapshot& s, const std::filesystem::path& u, const Save* r, const Validated* v,
                    std::string& buffer, AllPending& lists)
            : snapshot(s), url(u), reusable(r), validatedStored(v), spare(buffer), pending(lists) {}

        const Snapshot& snapshot;
        const std::filesystem::path& url;
        const Save* reusable;
        const Validated* validatedStored;
        std::string& spare;

        Statistics counts;
        Save save{};
        AllPending& pending;  // the cache's lists, reused: their memory is in place already
        std::vector<Run>& runs = save.runs;  // the bytes of the file as runs to copy into place, in file order
        std::size_t laidOut = 0;  // the file's length so far
        std::array<std::vector<std::string_view>, kLists> checkBytes;  // encodings still to check, per list in order
        std::uint64_t runningSize = 0;
        // Lazily built lookups by id: the last file's pieces and the stored snapshot's elements, per list.
        std::array<std::optional<std::unordered_map<platform::Uuid, std::size_t>>, kLists> reusableIndex;
        std::array<std::optional<std::unordered_map<platform::Uuid, std::size_t>>, kLists> validatedIndex;
        const MayDiffer* mayDiffer = nullptr;  // set with `assumption`
        Assumption* assumption = nullptr;
        // The header's lists: where each list's elements go in the header's
        // text, and the lists in the order they stand there.
        std::array<std::size_t, kLists> offsets{};
        std::array<std::size_t, kLists> order{};
        std::array<std::size_t, kLists> rank{};  // each list's place in `order`
        // The part of the check being gathered: per list, its stretch of
        // `checkBytes` (first, one past the last), and the element bytes in it.
        std::array<std::pair<std::size_t, std::size_t>, kLists> stretch{};
        std::size_t filled = 0;
        std::size_t partBytes = 0;

        template <std::size_t... L>
        void run(std::index_sequence<L...>) {
            // The header (the whole snapshot but its lists) is encoded beside
            // the lists' elements: neither needs the other.
            platform::Beside header([this] { return Traits::encodeHeader(snapshot); });
            // The lists are collected from the last to the first (the history
            // steps, few but each large, before the photos, many and small,
            // whose encoding is shared out among the threads), and the check of
            // what each gave begins as soon as it is collected.
            save.checking = std::make_shared<Check>();
            ((collect<kLists - 1 - L>(), checkCollected(kLists - 1 - L, header)), ...);
            checkCollected(kLists, header);
            for (std::size_t l = 0; l < kLists; ++l) counts.checked += counts.lists[l].checked;
            const std::string& headerBytes = *save.headerText;
            if (headerBytes.size() + runningSize > StateMigration::kMaxRecordBytes) throw RecordSizeLimitExceeded();

            // Where every byte comes from is laid out first; the copying is
            // then shared out by ranges of the file.
            save.url = url;
            runs.clear();
            runs.reserve(2 * kLists + 2);
            std::size_t cursor = 0;
            for (const std::size_t l : order) {
                place(headerBytes.data() + cursor, offsets[l] - cursor);
                ((l == L ? layOut<L>() : void()), ...);
                cursor = offsets[l];
            }
            place(headerBytes.data() + cursor, headerBytes.size() - cursor);
            // The spare buffer keeps its old length: only what the file grew by is cleared first.
            save.bytes = std::move(spare);
            spare = std::string();
            save.bytes.resize(laidOut);
            if (runs.empty()) save.headerText.reset();  // nothing to put together
        }

        // The check of what was collected of list `list` (kLists: nothing
        // more is to come). The check snapshot is the header with the
        // elements to check in their lists; its text is the header's with
        // those elements spliced in, the same text encoding it would give.
        // Each element's validity depends on the element alone, so many are
        // checked in parts, each the header with a stretch of one list's,
        // every part begun once it holds enough. A part holds at least as
        // many element bytes as the header has (but the last of a list), so
        // that the header checked once per part costs at most its elements
        // and one more per list; the header alone is checked when nothing
        // else is.
        template <class Header>
        void checkCollected(std::size_t list, Header& header) {
            if (!save.headerText) {
                save.headerText = std::make_shared<const std::string>(header.get());
                const std::string& text = *save.headerText;
                offsets = markerEnds(text, std::make_index_sequence<kLists>{});
                for (std::size_t l = 0; l < kLists; ++l) order[l] = l;
                std::stable_sort(order.begin(), order.end(),
                                 [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
                for (std::size_t r = 0; r < kLists; ++r) rank[order[r]] = r;
                partBytes = std::max(kCheckBytesPerPart, text.size());
            }
            if (list < kLists) {
                // A part holds one list's elements: the place of its first
                // element orders its error among the others'.
                if (filled != 0 && !checkBytes[list].empty()) checkPart();
                for (std::size_t k = 0; k < checkBytes[list].size(); ++k) {
                    if (filled >= partBytes) checkPart();
                    auto& range = stretch[list];
                    if (range.first == range.second) range = {k, k};
                    range.second = k + 1;
                    filled += checkBytes[list][k].size() + 1;
                }
            } else if (filled != 0 || save.checking->size() == 0) {
                checkPart();
            }
        }

        // Begins the check of the part gathered in `stretch` (of one list, or none).
        void checkPart() {
            std::pair<std::size_t, std::size_t> place{0, 0};
            for (std::size_t l = 0; l < kLists; ++l)
                if (stretch[l].first != stretch[l].second) place = {rank[l], stretch[l].first};
            const std::string& headerBytes = *save.headerText;
            auto text = std::make_shared<std::string>();
            std::string& check = *text;
            std::size_t size = headerBytes.size();
            for (std::size_t l = 0; l < kLists; ++l)
                for (std::size_t k = stretch[l].first; k < stretch[l].second; ++k) size += checkBytes[l][k].size() + 1;
            check.reserve(size);
            std::size_t cursor = 0;
            for (const std::size_t l : order) {
                check.append(headerBytes, cursor, offsets[l] - cursor);
                for (std::size_t k = stretch[l].first; k < stretch[l].second; ++k) {
                    if (k != stretch[l].first) check.push_back(',');
                    check.append(checkBytes[l][k]);
                }
                cursor = offsets[l];
            }
            check.append(headerBytes, cursor, std::string::npos);
            save.checking->add(std::move(text), "Projects/" + url.filename().string(), place);
            stretch = {};
            filled = 0;
        }

        // Notes `size` bytes at `from` as the next bytes of the file.
        void place(const char* from, std::size_t size) {
            if (size == 0) return;
            runs.push_back(Run{laidOut, from, size});
            laidOut += size;
        }

        // Decides for each element of list L whether its bytes are reused or encoded.
        template <std::size_t L>
        void collect() {
            using List = ListAt<L>;
            using Element = ElementAt<L>;
            const std::vector<Element>& elements = List::of(snapshot);
            auto& out = std::get<L>(pending);
            out.clear();
            out.resize(elements.size());
            // Most elements are equal to the one at their own place in the
            // last file, or at one place further on in a list that lost its
            // first few (a history at its bound drops its oldest step): those
            // are found first, in a few pieces at once.
            if (reusable) {
                const auto& own = std::get<L>(reusable->pieces);
                const std::size_t shift = elements.empty() ? 0 : dropped<L>(own, List::id(elements.front()));
                const std::size_t aligned = own.size() - shift;
                const std::vector<platform::Uuid>* changing = mayDiffer ? (*mayDiffer)[L] : nullptr;
                // A list whose ends do not line up with the last file's was
                // reordered: taking its elements as unchanged in place would
                // only cost a second write, so they are compared instead.
                const std::size_t common = std::min(elements.size(), aligned);
                if (changing && common != 0 &&
                    (List::id(elements.front()) != List::id(*own[shift].value) ||
                     List::id(elements[common - 1]) != List::id(*own[common - 1 + shift].value)))
                    changing = nullptr;
                platform::forEachChunk(
                    std::min(elements.size(), aligned), kElementsPerChunk, [&](std::size_t lower, std::size_t upper) {
                        for (std::size_t i = lower; i < upper; ++i) {
                            const Piece<Element>& piece = own[i + shift];
                            const platform::Uuid id = List::id(elements[i]);
                            // Taken as unchanged: neither value is read here (their
                            // comparison, ids included, is the assumption's), and the
                            // last file's value passes to the new save when it is adopted.
                            if (changing && !std::binary_search(changing->begin(), changing->end(), id)) {
                                out[i].assumedFrom = i + shift + 1;
                                out[i].sourceLower = piece.lower;
                                out[i].sourceUpper = piece.upper;
                                continue;
                            }
                            if (List::id(*piece.value) != id || !(*piece.value == elements[i])) continue;
                            out[i].reusedValue = piece.value;
                            out[i].sourceLower = piece.lower;
                            out[i].sourceUpper = piece.upper;
                        }
                    });
            }
            Counts& listCounts = counts.lists[L];
            // The elements whose bytes are not reused, in list order: encoded
            // in a few pieces at once (each encoding depends on its element
            // alone), then counted and marked for the check in order.
            std::vector<std::size_t> fresh;
            for (std::size_t i = 0; i < elements.size(); ++i) {
                const Element& element = elements[i];
                Pending<Element>& item = out[i];
                item.element = &element;
                std::size_t size = 0;
                if (item.reused()) {
                    if (item.assumedFrom != 0)
                        std::get<L>(assumption->taken_)
                            .emplace_back(&element, std::get<L>(reusable->pieces)[item.assumedFrom - 1].value.get());
                    size = static_cast<std::size_t>(item.sourceUpper - item.sourceLower);
                    ++listCounts.reused;
                    ++counts.reused;
                } else if (const Piece<Element>* old = reusablePiece<L>(element, i)) {
                    item.reusedValue = old->value;
                    item.sourceLower = old->lower;
                    item.sourceUpper = old->upper;
                    size = static_cast<std::size_t>(old->upper - old->lower);
                    ++listCounts.reused;
                    ++counts.reused;
                } else {
                    fresh.push_back(i);
                    continue;
                }
                runningSize += size + 1;
                if (runningSize > StateMigration::kMaxRecordBytes) throw RecordSizeLimitExceeded();
            }
            platform::forEachChunk(fresh.size(), kEncodesPerChunk, [&](std::size_t lower, std::size_t upper) {
                for (std::size_t k = lower; k < upper; ++k) out[fresh[k]].encoded = List::encode(elements[fresh[k]]);
            });
            for (const std::size_t i : fresh) {
                Pending<Element>& item = out[i];
                ++listCounts.encoded;
                ++counts.encoded;
                if (!knownValid<L>(elements[i])) {
                    checkBytes[L].push_back(item.encoded);
                    ++listCounts.checked;
                }
                runningSize += item.encoded.size() + 1;
                if (runningSize > StateMigration::kMaxRecordBytes) throw RecordSizeLimitExceeded();
            }
        }

        // How many elements the last file's list L holds before the one with
        // `first`, the new list's first id, when that is among its first few; else none.
        template <std::size_t L>
        static std::size_t dropped(const std::vector<Piece<ElementAt<L>>>& own, const platform::Uuid& first) {
            const std::size_t limit = std::min(own.size(), kMaxDroppedAtFront + 1);
            for (std::size_t j = 0; j < limit; ++j)
                if (ListAt<L>::id(*own[j].value) == first) return j;
            return 0;
        }

        // The last file's piece of an element equal to `element`: at the same
        // place in its own list first, else by id in any list of its type.
        template <std::size_t L>
        const Piece<ElementAt<L>>* reusablePiece(const ElementAt<L>& element, std::size_t position) {
            if (!reusable) return nullptr;
            using Element = ElementAt<L>;
            const auto& own = std::get<L>(reusable->pieces);
            const platform::Uuid id = ListAt<L>::id(element);
            if (position < own.size() && ListAt<L>::id(*own[position].value) == id)
                return *own[position].value == element ? &own[position] : nullptr;
            const Piece<Element>* found = nullptr;
            searchSameType<L>(id, found, std::make_index_sequence<kLists>{});
            return (found && *found->value == element) ? found : nullptr;
        }

        template <std::size_t L, std::size_t... M>
        void searchSameType(const platform::Uuid& id, const Piece<ElementAt<L>>*& found, std::index_sequence<M...>) {
            (
                [&] {
                    if constexpr (std::is_same_v<ElementAt<M>, ElementAt<L>>) {
                        if (found) return;
                        const auto& pieces = std::get<M>(reusable->pieces);
                        auto& index = reusableIndex[M];
                        if (!index) {
                            index.emplace();
                            index->reserve(pieces.size());
                            for (std::size_t i = 0; i < pieces.size(); ++i)
                                index->emplace(ListAt<M>::id(*pieces[i].value), i);
                        }
                        const auto it = index->find(id);
                        if (it != index->end()) found = &pieces[it->second];
                    }
                }(),
                ...);
        }

        template <std::size_t L>
        bool knownValid(const ElementAt<L>& element) {
            if (!validatedStored) return false;
            const auto& elements = ListAt<L>::of(*validatedStored);
            auto& index = validatedIndex[L];
            if (!index) {
                index.emplace();
                index->reserve(elements.size());
                for (std::size_t i = 0; i < elements.size(); ++i)
                    index->insert_or_assign(ListAt<L>::id(elements[i]), i);
            }
            const auto it = index->find(ListAt<L>::id(element));
            return it != index->end() && elements[it->second] == element;
        }

        // Lays out list L's elements as the next bytes of the file and notes
        // their pieces. Reused elements that stood side by side in the last
        // file (with the commas between them) are one run.
        template <std::size_t L>
        void layOut() {
            using Element = ElementAt<L>;
            auto& items = std::get<L>(pending);
            auto& pieces = std::get<L>(save.pieces);
            pieces.reserve(items.size());
            static constexpr char kComma = ',';
            std::size_t i = 0;
            while (i < items.size()) {
                if (i != 0) place(&kComma, 1);
                Pending<Element>& item = items[i];
                if (!item.reused()) {
                    const auto lower = static_cast<std::int64_t>(laidOut);
                    place(item.encoded.data(), item.encoded.size());
                    pieces.push_back(Piece<Element>{std::make_shared<const Element>(*item.element), lower,
                                                    static_cast<std::int64_t>(laidOut)});
                    ++i;
                    continue;
                }
                std::size_t end = i + 1;
                while (end < items.size() && items[end].reused() &&
                       items[end].sourceLower == items[end - 1].sourceUpper + 1)
                    ++end;
                const std::int64_t sourceStart = item.sourceLower;
                const auto start = static_cast<std::int64_t>(laidOut);
                place(reusable->bytes.data() + sourceStart,
                      static_cast<std::size_t>(items[end - 1].sourceUpper - sourceStart));
                for (std::size_t k = i; k < end; ++k) {
                    if (items[k].assumedFrom != 0)
                        std::get<L>(save.inherited).emplace_back(pieces.size(), items[k].assumedFrom - 1);
                    pieces.push_back(Piece<Element>{std::move(items[k].reusedValue),
                                                    start + (items[k].sourceLower - sourceStart),
                                                    start + (items[k].sourceUpper - sourceStart)});
                }
                i = end;
            }
        }
    };

    mutable std::string spare_;  // a buffer for the next composition; only its capacity counts
    // Lists for the next composition, empty; only their capacity counts.
    mutable AllPending sparePending_;

    // Elements compared with the last file by one thread at least.
    static constexpr std::size_t kElementsPerChunk = 1024;
    // Elements encoded by one thread at least: a decision step's photos are
    // encoded by the calling thread alone, a step over thousands in pieces.
    static constexpr std::size_t kEncodesPerChunk = 256;
    // The most elements a list may lose at its front and still be compared place by place.
    static constexpr std::size_t kMaxDroppedAtFront = 64;
    // Bytes of the file copied into place by one thread at least.
    static constexpr std::size_t kBytesPerCopyChunk = std::size_t{1} << 20;

    // Element bytes checked by one thread at least.
    static constexpr std::size_t kCheckBytesPerPart = std::size_t{512} << 10;

    // markerEnd of each list's marker, in list order.
    template <std::size_t... M>
    static std::array<std::size_t, kLists> markerEnds(const std::string& header, std::index_sequence<M...>) {
        return {markerEnd(header, ListAt<M>::marker)...};
    }

    // The offset of the "]" that closes the one occurrence of `marker`.
    static std::size_t markerEnd(const std::string& header, std::string_view marker) {
        const std::size_t first = header.find(marker);
        if (first == std::string::npos) throw AccessFailure::invalidPath();
        if (header.find(marker, first + 1) != std::string::npos) throw AccessFailure::invalidPath();
        return first + marker.size() - 1;
    }
};

}  // namespace selvarin
