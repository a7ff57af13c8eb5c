// The refusal of a folder or path that may not be reached: no open access
// covers it, it is another folder than the one remembered, it may not be
// written, or the path leaves its folder. Values compare by case.
#pragma once

#include "platform/Error.h"

namespace selvarin {

class AccessFailure : public Error {
public:
    enum class Case { authorization, identity, readOnly, invalidPath };

    explicit AccessFailure(Case which);

    static AccessFailure authorization() { return AccessFailure(Case::authorization); }
    static AccessFailure identity() { return AccessFailure(Case::identity); }
    static AccessFailure readOnly() { return AccessFailure(Case::readOnly); }
    static AccessFailure invalidPath() { return AccessFailure(Case::invalidPath); }

    Case which() const noexcept { return case_; }
    static const char* messageFor(Case which) noexcept;

    friend bool operator==(const AccessFailure& a, const AccessFailure& b) noexcept {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

}  // namespace selvarin
