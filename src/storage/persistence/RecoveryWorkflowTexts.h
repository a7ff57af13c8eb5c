// The compact texts of the inspection workflows a recovery snapshot holds:
// the companion record's own and each history step's workflow before and
// after. A step's workflow after is the companion record's, and its workflow
// before is the step before's after, so one step would otherwise encode the
// same large workflow three times and check it three times. Each workflow is
// encoded once here (the last few are remembered by value) and its text is
// spliced in at its key: the snapshot's text is byte for byte what encoding
// the whole record gives.
//
// The check reads each workflow text once: a text that passed a snapshot's
// check whole is known to decode (its decoding depends on its own bytes
// alone), so a later check reads it as an empty workflow, and a text met twice
// in one check is read there once. Safe to use from several threads.
#pragma once

#include "model/FocusWorkflowRecord.h"
#include "platform/JsonParts.h"

#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvarin {

class RecoveryWorkflowTexts {
public:
    // The one the recovery snapshots of this process share.
    static RecoveryWorkflowTexts& shared();

    // The compact text of `workflow` (sorted keys, as the snapshot writes it):
    // the one remembered for an equal workflow, else encoded now, once when
    // several threads ask for it at the same time. Throws the encoder's errors.
    std::shared_ptr<const std::string> text(const FocusWorkflowRecord& workflow);

    // The size of the pretty text of `workflow` standing `depth` levels below
    // the top of a record (as a project's companion file writes it), read from
    // its compact text above: no pretty text is written. Remembered with the
    // text. Throws the encoder's errors.
    platform::JsonTextSize prettySize(const FocusWorkflowRecord& workflow, int depth);

    // `frame`, a record's compact text with `"key":{}` standing for each of
    // the workflows written apart, with their texts in place. Throws
    // AccessFailure::invalidPath when a stand-in is not there exactly once.
    using Member = std::pair<std::string_view, std::shared_ptr<const std::string>>;
    static std::string splice(const std::string& frame, const std::vector<Member>& workflows);

    // What a check of the record text `bytes` reads: none when it reads
    // `bytes` as they are, else their text with every workflow known to
    // decode, and every repetition of a workflow text, as an empty workflow.
    // `reading` names the remembered texts the check then reads whole.
    struct CheckForm {
        std::optional<std::string> bytes;
        std::vector<std::shared_ptr<const std::string>> reading;
    };
    CheckForm checkForm(std::string_view bytes) const;
    // Notes the texts a check that passed read whole as known to decode.
    void noteChecked(const CheckForm& form);

private:
    // Where a workflow's pages and verdicts stand in its text (first byte, one past the last), in order.
    using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
    using Sizes = std::vector<platform::JsonTextSize>;
    struct Layout {
        Spans pages;
        Spans verdicts;  // each verdict's value, after its shot's key
        // The pretty texts' sizes (each at the top) of the pages, of the
        // verdicts' values and of the whole workflow, summed from its parts
        // (none for a workflow encoded whole).
        Sizes pageSizes;
        Sizes verdictSizes;
        std::optional<platform::JsonTextSize> pretty;
    };
    struct Known {
        std::shared_ptr<const FocusWorkflowRecord> value;
        std::shared_future<std::shared_ptr<const std::string>> text;
        std::shared_ptr<const std::string> ready;  // once encoded
        std::shared_ptr<const Layout> layout;      // once encoded
        bool checked = false;
        std::optional<platform::JsonTextSize> pretty;  // at the top, once measured
    };
    struct Base {
        std::shared_ptr<const FocusWorkflowRecord> value;
        std::shared_ptr<const std::string> text;
        std::shared_ptr<const Layout> layout;
    };
    // The text of `workflow` and where its parts stand, with the parts equal
    // to `base`'s (when there is one) copied from its text.
    static std::pair<std::string, Layout> compose(const FocusWorkflowRecord& workflow, const Base* base);
    // Workflows remembered: a step's before and after, and one more.
    static constexpr std::size_t kRemembered = 3;

    mutable std::mutex mutex_;
    std::deque<Known> known_;  // the newest last
};

}  // namespace selvarin
