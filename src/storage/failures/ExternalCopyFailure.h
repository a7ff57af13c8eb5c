// The failure of an external keep-copy. Only the cancellation case lives here
// so far; the copy service adds the others. Values compare by case.
#pragma once

#include "platform/Error.h"

namespace selvarin {

#define SELVARIN_EXTERNAL_COPY_FAILURE_CASES(X) \
    X(cancelled, "採用コピーを中断しました。検証済みのコピーと記録を保持しています。同じ出力先で再開できます。")

class ExternalCopyFailure : public TypedFailure<ExternalCopyFailure> {
public:
    SELVARIN_FAILURE_CASES(ExternalCopyFailure, SELVARIN_EXTERNAL_COPY_FAILURE_CASES)
};

#undef SELVARIN_EXTERNAL_COPY_FAILURE_CASES

}  // namespace selvarin
