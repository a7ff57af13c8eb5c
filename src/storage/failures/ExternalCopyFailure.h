// The failure of an external keep-copy. Only the cancellation case lives here
// so far; the copy service adds the others.
#pragma once

#include "platform/Error.h"

namespace selvarin {

class ExternalCopyFailure : public Error {
public:
    enum class Case { cancelled };

    explicit ExternalCopyFailure(Case which);
    static ExternalCopyFailure cancelled() { return ExternalCopyFailure(Case::cancelled); }

    Case which() const noexcept { return case_; }
    static const char* messageFor(Case which) noexcept;

    friend bool operator==(const ExternalCopyFailure& a, const ExternalCopyFailure& b) noexcept {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

}  // namespace selvarin
