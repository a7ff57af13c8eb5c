// The failure of the Lightroom link. `unsafeDestination` is also the refusal
// of the shared location checks that every writer of shared folders runs.
// Values compare by case.
#pragma once

#include "platform/Error.h"

namespace selvarin {

#define SELVARIN_LIGHTROOM_LINK_FAILURE_CASES(X)                                                                   \
    X(unsafeDestination,                                                                                           \
      "クラウド・同期対象の可能性がある場所や写真原本には保存できません。"                                        \
      "ホームフォルダ配下など、このコンピュータ内の保存先を選んでください。")

class LightroomLinkFailure : public TypedFailure<LightroomLinkFailure> {
public:
    SELVARIN_FAILURE_CASES(LightroomLinkFailure, SELVARIN_LIGHTROOM_LINK_FAILURE_CASES)
};

#undef SELVARIN_LIGHTROOM_LINK_FAILURE_CASES

}  // namespace selvarin
