// The process activity the agent link holds while its receiver runs: work the
// user started, which the system must not throttle, while idle system sleep
// stays allowed. The token is begun and ended through two closures that tests
// replace. On Linux a background process's timers are not throttled and idle
// sleep needs no permission, so the default closures ask the system for
// nothing: the token only records that the receiver holds the activity,
// which the status snapshot reports. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace selvarin {

class AgentResponseActivity {
public:
    using Token = std::uint64_t;
    using Begin = std::function<Token()>;
    using End = std::function<void(Token)>;

    static constexpr const char* kReason = "Selvarin: enabled local save and review command receiver";

    // The default closures (see above).
    AgentResponseActivity();
    AgentResponseActivity(Begin begin, End end);
    // Ends a token still held.
    ~AgentResponseActivity();
    AgentResponseActivity(const AgentResponseActivity&) = delete;
    AgentResponseActivity& operator=(const AgentResponseActivity&) = delete;

    // Begins the activity unless a token is held.
    void begin();
    // Clears a held token and ends it; nothing when none is held.
    void end();
    bool holdsToken() const noexcept { return token_.has_value(); }

private:
    Begin begin_;
    End end_;
    std::optional<Token> token_;
};

}  // namespace selvarin
