// The failure of the Lightroom link. `unsafeDestination` is also the refusal
// of the shared location checks that every writer of shared folders runs.
#pragma once

#include "platform/Error.h"

namespace selvarin {

class LightroomLinkFailure : public Error {
public:
    enum class Case { unsafeDestination };

    explicit LightroomLinkFailure(Case which);
    static LightroomLinkFailure unsafeDestination() { return LightroomLinkFailure(Case::unsafeDestination); }

    Case which() const noexcept { return case_; }
    static const char* messageFor(Case which) noexcept;

    friend bool operator==(const LightroomLinkFailure& a, const LightroomLinkFailure& b) noexcept {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

}  // namespace selvarin
