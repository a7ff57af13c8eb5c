// The one text hash of the face review: SHA-256 of a text's UTF-8 bytes as
// 64 lower-case hexadecimal digits. It names a project folder in a report
// (`rootKey`), a photo file in its stamp and a report in a proposal. Pure;
// any thread.
#pragma once

#include <string>
#include <string_view>

namespace selvarin {

std::string digest(std::string_view text);

}  // namespace selvarin
