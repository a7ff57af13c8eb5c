// The refusal of a folder or path that may not be reached: no open access
// covers it, it is another folder than the one remembered, it may not be
// written, or the path leaves its folder. Values compare by case.
#pragma once

#include "platform/Error.h"

namespace selvarin {

#define SELVARIN_ACCESS_FAILURE_CASES(X)                                                                         \
    X(authorization,                                                                                             \
      "この場所へのアクセスを確認できません。案件フォルダを選び直してください。履歴と判定は保持しています。") \
    X(identity, "保存された案件と異なるフォルダです。元の案件フォルダを選択してください。")                   \
    X(readOnly, "このフォルダには書き込めません。ローカルの判定は保持しています。")                           \
    X(invalidPath, "許可した案件の外部、またはリンクを参照するパスを拒否しました。")

class AccessFailure : public TypedFailure<AccessFailure> {
public:
    SELVARIN_FAILURE_CASES(AccessFailure, SELVARIN_ACCESS_FAILURE_CASES)
};

#undef SELVARIN_ACCESS_FAILURE_CASES

}  // namespace selvarin
