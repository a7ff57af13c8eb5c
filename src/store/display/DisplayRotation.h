// The one coordinate convention of display rotation. A normalized point has x
// growing to the right and y growing downwards across the photo as drawn
// unturned, the rows of its pixels top to bottom; one step is a clockwise
// quarter turn, exactly as imaging::rotateQuarterTurns turns the pixels the
// views draw. Step counts other than 1, 2 and 3 leave points as they are.
// Pure; any thread.
#pragma once

#include "model/NormalizedPoint.h"
#include "model/ProjectRecord.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>

namespace selvarin::display_rotation {

// Where a point of the photo's own coordinates is drawn after `steps` turns.
NormalizedPoint displayPoint(const NormalizedPoint& point, std::int64_t steps);
// The inverse: the photo's own point under a drawn point.
NormalizedPoint sourcePoint(const NormalizedPoint& point, std::int64_t steps);
// The quarter turns `project` shows the photo `assetID` with (0 … 3 for a sound record); 0 without a project.
std::int64_t stepsOf(const std::optional<ProjectRecord>& project, const platform::Uuid& assetID);

}  // namespace selvarin::display_rotation
