// The display exposure that each group of a regrouped project takes over from
// the groups its photos came from, so that regrouping never changes how bright
// a photo is shown. Pure; any thread.
#pragma once

#include "model/ProjectRecord.h"
#include "platform/Uuid.h"

#include <map>
#include <optional>

namespace selvarin {

// The `groupDisplayExposures` for `candidate`, the regrouped copy of
// `original`: the original map when one exposure is applied to every group;
// otherwise the original entries plus, for every candidate group, the one
// exposure of the original groups of its photos (a group without an entry
// counts as 0). None when a candidate group would gather photos shown at
// different exposures, holds no photo of the original, or reuses a group id
// whose entry differs from what it inherits.
std::optional<std::map<platform::Uuid, double>> inheritedGroupExposures(const ProjectRecord& candidate,
                                                                        const ProjectRecord& original);

}  // namespace selvarin
