// Why an explicit hand-over to Lightroom Classic cannot start, when the
// reason is not that the application is busy: the automatic link is off, no
// project is open, or adding unregistered photos is switched off in the link
// settings. Each case carries the message the user (or the agent) is shown.
// Values compare by case; a plain value, safe to pass between threads.
#pragma once

#include "platform/Error.h"

namespace selvarin::lightroom {

#define SELVARIN_LIGHTROOM_EXPLICIT_REFUSAL_CASES(X)                                                         \
    X(linkOff, "Lightroomの自動連携がオフです。Lightroom連携の設定で自動反映をオンにしてから反映してください。") \
    X(noProject, "案件が開かれていません。案件を開いてからLightroomへ反映してください。")                       \
    X(unregisteredOff,                                                                                         \
      "未登録の写真を追加する設定がオフです。Lightroom連携の設定で「未登録の写真も元の場所から追加」をオンにしてください。")

class LightroomExplicitRefusal : public TypedFailure<LightroomExplicitRefusal> {
public:
    SELVARIN_FAILURE_CASES(LightroomExplicitRefusal, SELVARIN_LIGHTROOM_EXPLICIT_REFUSAL_CASES)
};

#undef SELVARIN_LIGHTROOM_EXPLICIT_REFUSAL_CASES

}  // namespace selvarin::lightroom
