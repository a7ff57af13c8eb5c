/*
 * Turns focus workflows into the compact JSON text of a recovery snapshot and remembers recent
 * ones, so that an equal workflow, or an equal page or verdict within a changed one, keeps its
 * earlier bytes. text() looks a workflow up by value and on a miss has compose() build it, with
 * the newest finished entry as the base. prettySize() gives the indented size of the same text,
 * splice() sets such texts into a snapshot frame, and checkForm() shortens a snapshot by cutting
 * known texts out, with noteChecked() recording the ones that were read whole. Threads share the
 * remembered entries under mutex_, which is released while a workflow is encoded.
 */
#include "storage/persistence/RecoveryWorkflowTexts.h"

#include "model/FocusWorkflowFrame.h"
#include "platform/JsonTree.h"
#include "platform/ParallelChunks.h"
#include "storage/failures/AccessFailure.h"
#include "storage/persistence/PersistenceService.h"

#include <algorithm>
#include <array>
#include <exception>

namespace selvarin {

namespace {

// The keys a workflow stands under in the snapshot: the companion record's
// own, and a history step's two.
constexpr std::array<std::string_view, 3> kWorkflowKeys{"\"focusWorkflow\":", "\"beforeWorkflow\":",
                                                        "\"afterWorkflow\":"};
// Stands in for a workflow: splice() replaces it with the real text, and checkForm() puts it where
// a text was cut out.
constexpr std::string_view kEmptyObject = "{}";

}  // namespace

// A function-local static, so it is built once on the first call, even when several threads arrive
// together, and every caller shares one set of remembered texts.
RecoveryWorkflowTexts& RecoveryWorkflowTexts::shared() {
    static RecoveryWorkflowTexts texts;
    return texts;
}

// The first caller with a new value encodes it, and callers that bring an equal value meanwhile
// wait for that result. If the encoding throws, the waiting callers get the same exception.
std::shared_ptr<const std::string> RecoveryWorkflowTexts::text(const FocusWorkflowRecord& workflow) {
    std::shared_future<std::shared_ptr<const std::string>> pending;
    std::promise<std::shared_ptr<const std::string>> making;
    std::shared_ptr<const FocusWorkflowRecord> value;  // set when this thread encodes it
    std::optional<Base> base;                          // the newest workflow encoded
    {
        // Lookup and insertion happen under one lock, so two threads can't both miss and encode
        // the same value.
        const std::lock_guard hold(mutex_);
        const auto known =
            std::find_if(known_.begin(), known_.end(), [&](const Known& k) { return *k.value == workflow; });
        if (known != known_.end()) {
            if (known->ready) return known->ready;
            pending = known->text;  // another thread is encoding it
        } else {
            // A copy, because the entry outlives the caller's reference. Its address also
            // identifies the entry later on.
            value = std::make_shared<const FocusWorkflowRecord>(workflow);
            pending = making.get_future().share();
            // Searched from the back, where the latest entries are, since a recent workflow is
            // likely to share the most pages and verdicts. Entries still being encoded have no
            // bytes to offer and are passed over.
            for (auto k = known_.rbegin(); k != known_.rend(); ++k)
                if (k->ready && k->layout) {
                    base = Base{k->value, k->ready, k->layout};
                    break;
                }
            // The entry added first goes, however recently it was used. It may still be in the
            // making; its waiters hold their own copy of the future and are not affected.
            if (known_.size() == kRemembered) known_.pop_front();
            known_.push_back(Known{value, pending, nullptr, nullptr, false, std::nullopt});
        }
    }
    // The wait is outside the lock, as the encoding thread needs the mutex to store its result.
    if (!value) return pending.get();
    try {
        auto [composed, layout] = compose(workflow, base ? &*base : nullptr);
        auto text = std::make_shared<const std::string>(std::move(composed));
        auto where = std::make_shared<const Layout>(std::move(layout));
        base.reset();
        // Waiters are released before the mutex is taken again. A caller that finds the entry
        // before ready is set gets the same text through the future.
        making.set_value(text);
        const std::lock_guard hold(mutex_);
        // The entry is sought again by its pointer, because others may have been added or dropped
        // during the encoding. If it is gone, nothing is stored and the text is still returned.
        for (Known& k : known_)
            if (k.value == value) {
                k.ready = text;
                k.layout = where;
            }
        return text;
    } catch (...) {
        making.set_exception(std::current_exception());
        const std::lock_guard hold(mutex_);
        // Without this the failed future would stay and answer every later call for this value;
        // once it is removed, the next call tries again.
        known_.erase(std::remove_if(known_.begin(), known_.end(), [&](const Known& k) { return k.value == value; }),
                     known_.end());
        throw;
    }
}

// The size is kept for depth 0 and shifted on return: each line break gains two spaces per level,
// so 10 breaks at depth 3 add 60 bytes. A negative depth counts as 0.
platform::JsonTextSize RecoveryWorkflowTexts::prettySize(const FocusWorkflowRecord& workflow, int depth) {
    const std::shared_ptr<const std::string> compact = text(workflow);
    std::optional<platform::JsonTextSize> top;
    {
        const std::lock_guard hold(mutex_);
        // Entries are matched by the text's pointer, which is cheap and exact. If the entry has
        // been dropped since, the size is worked out again and not stored.
        for (const Known& k : known_)
            if (k.ready == compact && k.pretty) top = k.pretty;
    }
    if (!top) {
        // Summed from the parts when the text was composed from them, else read from the whole text.
        std::shared_ptr<const Layout> layout;
        {
            const std::lock_guard hold(mutex_);
            for (const Known& k : known_)
                if (k.ready == compact && k.layout) layout = k.layout;
        }
        top = layout && layout->pretty ? *layout->pretty : platform::prettySizeOfCompact(*compact, 0);
        const std::lock_guard hold(mutex_);
        for (Known& k : known_)
            if (k.ready == compact) k.pretty = top;
    }
    return {top->bytes + top->breaks * 2 * static_cast<std::size_t>(std::max(depth, 0)), top->breaks};
}

// Encodes the workflow as a frame with empty lists, then fills in the pages and verdicts, each
// taken from the base or encoded anew. The layout records where every part landed and its pretty
// size, so this result can serve as the next base.
std::pair<std::string, RecoveryWorkflowTexts::Layout> RecoveryWorkflowTexts::compose(const FocusWorkflowRecord& workflow,
                                                                                    const Base* base) {
    const platform::JsonCoding coding = PersistenceService::coding();
    const std::string frame = PersistenceService::recoveryBytes(focusWorkflowFrame(workflow, coding));
    static const std::vector<InspectionBatch> noPages;
    const std::vector<InspectionBatch>& pages = workflow.inspectionSession ? workflow.inspectionSession->batches : noPages;
    // Where the frame's empty lists take the parts: found once each, else the workflow is encoded whole.
    const auto placeOf = [&frame](std::string_view marker) -> std::size_t {
        const std::size_t first = frame.find(marker);
        if (first == std::string::npos || frame.find(marker, first + 1) != std::string::npos) return std::string::npos;
        // For example, a 12-character marker found at 100 gives 111, so parts inserted there fall
        // between the brackets.
        return first + marker.size() - 1;  // the "]"
    };
    const std::size_t pagesAt = workflow.inspectionSession ? placeOf("\"batches\":[]") : std::string::npos;
    const std::size_t verdictsAt = placeOf("\"records\":[]");
    // A marker that is missing or occurs twice leaves the insertion point unclear. The empty
    // layout makes prettySize() measure the whole text and offers no parts for reuse.
    if ((workflow.inspectionSession && pagesAt == std::string::npos) || verdictsAt == std::string::npos)
        return {PersistenceService::recoveryBytes(workflow.toJson(coding)), Layout{}};

    // Each page's and verdict's text: the base's bytes where it is equal there, else encoded (in a few pieces at once).
    const bool based = base && base->layout && base->value;
    static const std::vector<InspectionBatch> noBasePages;
    const std::vector<InspectionBatch>& basePages =
        based && base->value->inspectionSession ? base->value->inspectionSession->batches : noBasePages;
    std::vector<std::string_view> pageTexts(pages.size());
    // Sized up front and never grown, because the views in pageTexts point into these strings and
    // would dangle if they moved.
    std::vector<std::string> pageFresh(pages.size());
    Sizes pageSizes(pages.size());
    // Each piece writes only the elements of its own index range, so the pieces need no lock
    // between them.
    platform::forEachChunk(pages.size(), 64, [&](std::size_t lower, std::size_t upper) {
        for (std::size_t i = lower; i < upper; ++i) {
            // Pages are compared by position: one inserted at the front shifts the rest, and those
            // are encoded again unless they happen to equal the base's page at the same index.
            if (based && i < basePages.size() && i < base->layout->pages.size() &&
                i < base->layout->pageSizes.size() && basePages[i] == pages[i]) {
                const auto [from, to] = base->layout->pages[i];
                // A view into the base's text, which the caller must keep alive until the output
                // is assembled.
                pageTexts[i] = std::string_view(*base->text).substr(from, to - from);
                pageSizes[i] = base->layout->pageSizes[i];
                continue;
            }
            pageFresh[i] = PersistenceService::recoveryBytes(pages[i].toJson(coding));
            pageTexts[i] = pageFresh[i];
            // Measured at depth 0, so the size stays valid wherever the page ends up.
            pageSizes[i] = platform::prettySizeOfCompact(pageTexts[i], 0);
        }
    });
    // The verdicts in key order, beside the base's in theirs.
    std::vector<const std::pair<const platform::Uuid, InspectionRecord>*> verdicts;
    verdicts.reserve(workflow.records.size());
    for (const auto& entry : workflow.records) verdicts.push_back(&entry);
    std::vector<std::string_view> verdictTexts(verdicts.size());
    std::vector<std::string> verdictFresh(verdicts.size());
    std::vector<std::string> keyTexts(verdicts.size());
    Sizes verdictSizes(verdicts.size());
    if (based && base->layout->verdicts.size() == base->value->records.size() &&
        base->layout->verdictSizes.size() == base->layout->verdicts.size()) {
        // Both sides are walked once in ascending key order, with j the index of old in the base's
        // layout. With base keys A, C, D and new keys A, B, C, B finds no partner and is encoded,
        // while C meets j = 1. An equal key with a changed record is encoded too.
        std::size_t j = 0;
        auto old = base->value->records.begin();
        for (std::size_t i = 0; i < verdicts.size(); ++i) {
            while (old != base->value->records.end() && old->first < verdicts[i]->first) {
                ++old;
                ++j;
            }
            if (old != base->value->records.end() && old->first == verdicts[i]->first && old->second == verdicts[i]->second) {
                const auto [from, to] = base->layout->verdicts[j];
                verdictTexts[i] = std::string_view(*base->text).substr(from, to - from);
                verdictSizes[i] = base->layout->verdictSizes[j];
            }
        }
    }
    platform::forEachChunk(verdicts.size(), 256, [&](std::size_t lower, std::size_t upper) {
        for (std::size_t i = lower; i < upper; ++i) {
            keyTexts[i] = '"' + verdicts[i]->first.text() + '"';  // UUID text needs no escapes
            // A view not set by the walk above still has a null data pointer; a reused one points
            // into the base's text.
            if (!verdictTexts[i].data()) {
                verdictFresh[i] = PersistenceService::recoveryBytes(verdicts[i]->second.toJson(coding));
                verdictTexts[i] = verdictFresh[i];
                verdictSizes[i] = platform::prettySizeOfCompact(verdictTexts[i], 0);
            }
        }
    });

    std::size_t size = frame.size();
    // Room for the separators: one comma per page and two per verdict, which is slightly more than
    // needed.
    for (const auto text : pageTexts) size += text.size() + 1;
    for (std::size_t i = 0; i < verdicts.size(); ++i) size += keyTexts[i].size() + verdictTexts[i].size() + 2;
    std::string out;
    out.reserve(size);
    Layout layout;
    layout.pages.reserve(pages.size());
    layout.verdicts.reserve(verdicts.size());
    const auto putPages = [&] {
        for (std::size_t i = 0; i < pageTexts.size(); ++i) {
            if (i != 0) out.push_back(',');
            // Taken after the comma, so the half-open range covers the page's bytes alone.
            layout.pages.emplace_back(out.size(), out.size() + pageTexts[i].size());
            out.append(pageTexts[i]);
        }
    };
    const auto putVerdicts = [&] {
        for (std::size_t i = 0; i < verdicts.size(); ++i) {
            if (i != 0) out.push_back(',');
            // Keys and records alternate in one flat list, as in [key,record,key,record]. Only the
            // record's range is noted, since the key is written anew each time.
            out.append(keyTexts[i]);
            out.push_back(',');
            layout.verdicts.emplace_back(out.size(), out.size() + verdictTexts[i].size());
            out.append(verdictTexts[i]);
        }
    };
    std::size_t cursor = 0;
    // The order of the two lists is read from the frame and not assumed, as the copying below only
    // moves forward.
    const bool pagesFirst = pagesAt != std::string::npos && pagesAt < verdictsAt;
    if (pagesFirst) {
        out.append(frame, 0, pagesAt);
        putPages();
        // The cursor stays on the closing bracket, so the next stretch copied from the frame
        // begins with it.
        cursor = pagesAt;
    }
    out.append(frame, cursor, verdictsAt - cursor);
    putVerdicts();
    cursor = verdictsAt;
    if (pagesAt != std::string::npos && !pagesFirst) {
        out.append(frame, cursor, pagesAt - cursor);
        putPages();
        cursor = pagesAt;
    }
    out.append(frame, cursor, std::string::npos);

    // The pretty size: the frame's, with its empty lists ("[]") grown to the
    // lists of the parts at the depth they stand at.
    platform::JsonTextSize& pretty = layout.pretty.emplace(platform::prettySizeOfCompact(frame, 0));
    const auto grow = [&](std::size_t at, const Sizes& elements) {
        const platform::JsonTextSize list =
            platform::prettySizeOfArray(elements, static_cast<int>(platform::compactLevelAt(frame, at - 1)));
        // The frame's size already counts the two bytes of the empty list, so a list of 300 bytes
        // adds 298.
        pretty.bytes += list.bytes - 2;
        pretty.breaks += list.breaks;
    };
    if (pagesAt != std::string::npos) grow(pagesAt, pageSizes);
    Sizes verdictElements;
    verdictElements.reserve(verdicts.size() * 2);
    // Key and record count as separate elements, matching the flat list written above; a key is a
    // single line and has no breaks.
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        verdictElements.push_back({keyTexts[i].size(), 0});
        verdictElements.push_back(verdictSizes[i]);
    }
    grow(verdictsAt, verdictElements);
    layout.pageSizes = std::move(pageSizes);
    layout.verdictSizes = std::move(verdictSizes);
    return {std::move(out), std::move(layout)};
}

// Each key followed by an empty object must occur exactly once in the frame; otherwise this
// throws, so that no workflow is lost or put in the wrong place.
std::string RecoveryWorkflowTexts::splice(const std::string& frame, const std::vector<Member>& workflows) {
    struct Place {
        std::size_t at;  // of the stand-in's "{"
        const std::string* text;
    };
    std::vector<Place> places;
    std::size_t size = frame.size();
    for (const auto& [key, text] : workflows) {
        std::string marker(key);
        marker.append(kEmptyObject);
        const std::size_t first = frame.find(marker);
        if (first == std::string::npos || frame.find(marker, first + 1) != std::string::npos)
            throw AccessFailure::invalidPath();
        // The offset skips the key: a 16-character key found at 200 gives 216, where the empty
        // object starts.
        places.push_back(Place{first + key.size(), text.get()});
        size += text->size() - kEmptyObject.size();
    }
    // Members may come in another order than they have in the frame, and the copying below needs
    // ascending places.
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.at < b.at; });
    std::string out;
    out.reserve(size);
    std::size_t cursor = 0;
    for (const Place& place : places) {
        out.append(frame, cursor, place.at - cursor);
        out.append(*place.text);
        cursor = place.at + kEmptyObject.size();
    }
    out.append(frame, cursor, std::string::npos);
    return out;
}

// A text already checked is cut wherever it stands. One not yet checked stays whole at its first
// place, is listed in reading, and is cut at later places. When nothing is cut, bytes stays unset,
// though reading may still name texts.
RecoveryWorkflowTexts::CheckForm RecoveryWorkflowTexts::checkForm(std::string_view bytes) const {
    CheckForm form;
    std::vector<std::shared_ptr<const std::string>> texts;
    std::vector<bool> known;
    {
        // Copies the pointers and flags so that the long search runs without the lock; the shared
        // pointers keep the texts alive even if their entries are dropped.
        const std::lock_guard hold(mutex_);
        for (const Known& k : known_)
            if (k.ready) {
                texts.push_back(k.ready);
                known.push_back(k.checked);
            }
    }
    if (texts.empty()) return form;
    // Where each workflow's value starts, in text order. A key's quotes are
    // the text's own (a quote inside a string is escaped), so each place is a
    // member under one of the keys.
    std::vector<std::size_t> values;
    for (const std::string_view key : kWorkflowKeys)
        for (std::size_t at = bytes.find(key); at != std::string_view::npos; at = bytes.find(key, at + 1))
            values.push_back(at + key.size());
    std::sort(values.begin(), values.end());
    // The stretches read as an empty workflow: values that are a remembered
    // text known to decode, or one already read whole earlier in this text.
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    std::vector<bool> read(texts.size(), false);
    for (const std::size_t at : values) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string& text = *texts[i];
            // A complete JSON object can't be the beginning of a longer one, so a match ends
            // exactly where the value ends. Near the end of the bytes the comparison is cut short
            // and simply fails.
            if (bytes.compare(at, text.size(), text) != 0) continue;
            if (known[i] || read[i]) {
                cuts.emplace_back(at, at + text.size());
            } else {
                read[i] = true;
                form.reading.push_back(texts[i]);
            }
            break;
        }
    }
    if (cuts.empty()) return form;
    std::string& out = form.bytes.emplace();
    std::size_t size = bytes.size();
    // A cut of 500 bytes leaves 2 behind and so saves 498.
    for (const auto& [from, to] : cuts) size -= to - from - kEmptyObject.size();
    out.reserve(size);
    std::size_t cursor = 0;
    for (const auto& [from, to] : cuts) {
        out.append(bytes.substr(cursor, from - cursor));
        out.append(kEmptyObject);
        cursor = to;
    }
    out.append(bytes.substr(cursor));
    return form;
}

// To be called only once the form has been read successfully, since the mark lets checkForm() cut
// these texts from then on. Texts whose entries have been dropped are passed over.
void RecoveryWorkflowTexts::noteChecked(const CheckForm& form) {
    const std::lock_guard hold(mutex_);
    for (Known& k : known_)
        if (k.ready && std::find(form.reading.begin(), form.reading.end(), k.ready) != form.reading.end())
            k.checked = true;
}

}  // namespace selvarin
