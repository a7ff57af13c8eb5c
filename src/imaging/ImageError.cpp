/*
 * Gives each failure kind its fixed Japanese sentence, which the constructor passes to the base
 * class as the message, while the kind and the log detail are stored beside it.
 */
#include "imaging/ImageError.h"

namespace selvarin::imaging {

ImageError::ImageError(Kind kind, std::string detail)
    : Error(messageFor(kind)), kind_(kind), detail_(std::move(detail)) {}

const char* ImageError::messageFor(Kind kind) {
    switch (kind) {
    case Kind::unreadable: return "画像ファイルを読み取れません";
    case Kind::empty: return "画像ファイルが空です";
    case Kind::unsupported: return "対応していない画像形式です";
    case Kind::damaged: return "画像ファイルが破損しています";
    case Kind::tooLarge: return "画像が大きすぎて読み込めません";
    case Kind::encodeFailed: return "画像を書き出せません";
    }
    return "画像ファイルを読み取れません";
}

}  // namespace selvarin::imaging
