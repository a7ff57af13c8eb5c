// The typed failure of every decode and encode in the imaging layer. A damaged,
// hostile or foreign file always ends in one of these, never in a crash.
#pragma once

#include "platform/Error.h"

#include <string>

namespace selvarin::imaging {

// unreadable: the file cannot be opened or read; empty: the file has no bytes;
// unsupported: not a picture format the application reads; damaged: the format
// is known but the data is broken or truncated; tooLarge: declared size beyond
// the decode limits; encodeFailed: the encoder could not produce the file.
#define SELVARIN_IMAGE_ERROR_CASES(X)                   \
    X(unreadable, "画像ファイルを読み取れません")       \
    X(empty, "画像ファイルが空です")                    \
    X(unsupported, "対応していない画像形式です")        \
    X(damaged, "画像ファイルが破損しています")          \
    X(tooLarge, "画像が大きすぎて読み込めません")       \
    X(encodeFailed, "画像を書き出せません")

class ImageError : public TypedFailure<ImageError> {
public:
    SELVARIN_FAILURE_CASES(ImageError, SELVARIN_IMAGE_ERROR_CASES)
    using Kind = Case;

    // `detail` says what failed, for logs; it is not part of the shown message.
    ImageError(Kind kind, std::string detail) : ImageError(kind) { detail_ = std::move(detail); }

    Kind kind() const noexcept { return which(); }
    const std::string& detail() const noexcept { return detail_; }

private:
    std::string detail_;
};

#undef SELVARIN_IMAGE_ERROR_CASES

}  // namespace selvarin::imaging
