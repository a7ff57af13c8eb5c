// How hard the system presses on memory, as the image work reacts to it. A
// plain enumeration in rising order.
#pragma once

namespace selvarin {

enum class ImageMemoryPressureLevel { normal, warning, critical };

}  // namespace selvarin
