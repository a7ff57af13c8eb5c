// The general error: the refusal of an operation that could otherwise lose or
// overwrite a user's photos or records. Its description is all that callers
// use; they stop and show it. Values compare by kind alone. A plain value, safe to pass between threads.
#pragma once

#include "platform/Error.h"

#include <string>

namespace selvarin {

class OLError : public TypedFailure<OLError> {
public:
    enum class Kind { unsafe, conflict, staleRevision };

    // A request the operation refuses to carry out; `message` is shown as is.
    static OLError unsafe(std::string message) { return OLError(Kind::unsafe, std::move(message)); }
    // Records or files that disagree with each other or with what was expected.
    static OLError conflict(std::string message) { return OLError(Kind::conflict, std::move(message)); }
    // The project changed after the operation's data was taken.
    static OLError staleRevision() { return OLError(Kind::staleRevision, kStaleRevisionMessage); }

    Kind kind() const noexcept { return static_cast<Kind>(caseIndex()); }
    const std::string& description() const noexcept { return message(); }

    static constexpr const char* kStaleRevisionMessage =
        "案件側のrevisionが変更されています。自動上書きせず停止しました。";

private:
    OLError(Kind kind, std::string message) : TypedFailure(static_cast<std::size_t>(kind), std::move(message)) {}
};

}  // namespace selvarin
