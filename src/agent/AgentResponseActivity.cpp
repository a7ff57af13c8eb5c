/*
 * Holds at most one activity token, so repeated begin or end calls reach the closures once per
 * held token.
 */
#include "agent/AgentResponseActivity.h"

#include <atomic>

namespace selvarin {
namespace {

AgentResponseActivity::Token nextToken() {
    static std::atomic<AgentResponseActivity::Token> counter{0};
    return ++counter;
}

}  // namespace

AgentResponseActivity::AgentResponseActivity()
    : AgentResponseActivity([] { return nextToken(); }, [](Token) {}) {}

AgentResponseActivity::AgentResponseActivity(Begin begin, End end) : begin_(std::move(begin)), end_(std::move(end)) {}

AgentResponseActivity::~AgentResponseActivity() { end(); }

void AgentResponseActivity::begin() {
    if (!token_) token_ = begin_();
}

void AgentResponseActivity::end() {
    if (!token_) return;
    const Token token = *token_;
    // Cleared before the closure runs, so an end() called from inside it finds nothing to end.
    token_.reset();
    end_(token);
}

}  // namespace selvarin
