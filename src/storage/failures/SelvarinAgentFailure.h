// The failure of the agent link. `invalid` is every refusal of the guarded
// agent file access; `save` is a proof of saved records that cannot be made.
#pragma once

#include "platform/Error.h"

namespace selvarin {

class SelvarinAgentFailure : public Error {
public:
    enum class Case { invalid, save };

    explicit SelvarinAgentFailure(Case which);
    static SelvarinAgentFailure invalid() { return SelvarinAgentFailure(Case::invalid); }
    static SelvarinAgentFailure save() { return SelvarinAgentFailure(Case::save); }

    Case which() const noexcept { return case_; }
    static const char* messageFor(Case which) noexcept;

    friend bool operator==(const SelvarinAgentFailure& a, const SelvarinAgentFailure& b) noexcept {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

}  // namespace selvarin
