// The failure of an external keep-copy: stopped by the user, a plan whose kept
// photos changed since it was made, or a destination folder that went away
// (its disk unplugged or unmounted) in the middle of a run. Values compare by
// case.
#pragma once

#include "platform/Error.h"

namespace selvarin {

#define SELVARIN_EXTERNAL_COPY_FAILURE_CASES(X)                                                                      \
    X(cancelled, "採用コピーを中断しました。検証済みのコピーと記録を保持しています。同じ出力先で再開できます。")   \
    X(selectionChanged,                                                                                              \
      "採用状態が変わりました。未完了コピーを再開せず、採用予定を確認し直してください。既存コピーは保持しています。") \
    X(destinationLost,                                                                                               \
      "採用コピーの出力先に接続できません。ディスクが外れた可能性があります。"                                       \
      "接続し直してから同じ出力先で再開してください。検証済みのコピーと記録は保持しています。")

class ExternalCopyFailure : public TypedFailure<ExternalCopyFailure> {
public:
    SELVARIN_FAILURE_CASES(ExternalCopyFailure, SELVARIN_EXTERNAL_COPY_FAILURE_CASES)
};

#undef SELVARIN_EXTERNAL_COPY_FAILURE_CASES

}  // namespace selvarin
