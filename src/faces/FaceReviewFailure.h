// The face and eye review's error: one of a fixed list of cases, each with
// the one message the window shows. Values compare by case.
#pragma once

#include "platform/Error.h"

namespace selvarin {

#define SELVARIN_FACE_REVIEW_FAILURE_CASES(X)                                                                    \
    X(invalidReport, "顔解析の記録が不正か、別の案件・解析方式の記録です。再解析してください。")               \
    X(sourceChanged, "写真の所在や内容の識別情報が変わりました。再解析してから提案を作り直してください。")     \
    X(staleProposal, "提案作成後に案件・判定・解析条件が変わりました。最新の提案を作り直してください。")       \
    X(protectedDecision,                                                                                       \
      "既存の判定、またはRAW/JPEGの対応を変更する提案です。未判定のショットだけを対象にしてください。")       \
    X(oversized, "解析・提案ファイルのサイズが上限を超えています。")

class FaceReviewFailure : public TypedFailure<FaceReviewFailure> {
public:
    SELVARIN_FAILURE_CASES(FaceReviewFailure, SELVARIN_FACE_REVIEW_FAILURE_CASES)
};

#undef SELVARIN_FACE_REVIEW_FAILURE_CASES

}  // namespace selvarin
