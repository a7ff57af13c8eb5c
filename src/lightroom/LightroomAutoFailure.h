// The automatic link's own failures, each with the message the user is
// shown, and the judgement of which failures pass by themselves and are worth
// an automatic retry. Values compare by case; a plain value, safe to pass
// between threads.
#pragma once

#include "platform/Error.h"

#include <exception>

namespace selvarin::lightroom {

#define SELVARIN_LIGHTROOM_AUTO_FAILURE_CASES(X)                                  \
    X(folderRequired, "保存済みの連携フォルダへのアクセス権を確認してください。") \
    X(publisherBusy, "別のSelvarinが連携中です。終了を待って自動で再接続します。")

class LightroomAutoFailure : public TypedFailure<LightroomAutoFailure> {
public:
    SELVARIN_FAILURE_CASES(LightroomAutoFailure, SELVARIN_LIGHTROOM_AUTO_FAILURE_CASES)

    // True for publisherBusy and for a system error EAGAIN (also reported as
    // EWOULDBLOCK) or EBUSY; false for folderRequired and everything else.
    static bool isTransient(const std::exception& error) noexcept;
    static bool isTransient(const std::exception_ptr& error) noexcept;
};

#undef SELVARIN_LIGHTROOM_AUTO_FAILURE_CASES

}  // namespace selvarin::lightroom
