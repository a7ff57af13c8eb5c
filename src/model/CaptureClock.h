// The reading of a camera's own clock: the capture-time text as the camera
// wrote it, taken as a wall-clock reading at offset zero, so that two photos
// whose texts agree get the same instant on every computer whatever its time
// zone. Pure; any thread.
#pragma once

#include "model/CaptureTime.h"
#include "platform/Date.h"

#include <optional>
#include <string_view>

namespace selvarin::CaptureClock {

// The instant of the first 19 characters of `raw` ("yyyy:MM:dd HH:mm:ss",
// ASCII digits only; sub-seconds, an offset or anything after them are
// ignored), or none for an absent, short, malformed or impossible text
// ("2023:02:29 10:00:00"). The parsed date and the offset play no part.
std::optional<platform::Date> date(const CaptureTime& time);
std::optional<platform::Date> date(std::string_view raw);

}  // namespace selvarin::CaptureClock
