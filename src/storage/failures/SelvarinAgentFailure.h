// The failure of the agent link. `invalid` is every refusal of the guarded
// agent file access; `save` is a proof of saved records that cannot be made;
// `interrupted` is an automatic step that did not end as it was asked to (the
// reopening of the last project at launch among them). Values compare by case.
#pragma once

#include "platform/Error.h"

namespace selvarin {

#define SELVARIN_AGENT_FAILURE_CASES(X)                                          \
    X(invalid, "不正な連携命令です。コードや任意のファイル操作は受け付けません。") \
    X(save, "保存を確認できません。成功として扱いません。")                           \
    X(interrupted, "前回の操作が中断しました。状態を確認してから新しい操作IDで依頼してください。")

class SelvarinAgentFailure : public TypedFailure<SelvarinAgentFailure> {
public:
    SELVARIN_FAILURE_CASES(SelvarinAgentFailure, SELVARIN_AGENT_FAILURE_CASES)
};

#undef SELVARIN_AGENT_FAILURE_CASES

}  // namespace selvarin
