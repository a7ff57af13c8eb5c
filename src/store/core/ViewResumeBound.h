// Keeping this computer's view position of a project within what it may
// hold, through a long session: the pending keeps of the shown page come
// before those of other pages, and when the scoped exposure previews (one per
// group whose brightness was set here) outgrow their share, the previews of
// the groups farthest from the current one go first; the current group's is
// always kept. Pure functions of their arguments; any thread.
#pragma once

#include "model/LocalViewResume.h"
#include "model/ProjectRecord.h"
#include "platform/Uuid.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

// The pending keeps a view position carries: those among `shown`, in page
// order, at most `limit`; keeps of photos not shown are not carried.
std::vector<platform::Uuid> shownPendingKeeps(const std::set<platform::Uuid>& keeps,
                                              const std::vector<platform::Uuid>& shown, std::size_t limit);

// At most `limit` entries of `previews`: the current group's first, then the
// others by their group's distance from the current group in the project's
// group order (the nearest first; groups not in the project last).
std::map<platform::Uuid, double> nearestScopedExposures(const std::map<platform::Uuid, double>& previews,
                                                        const ProjectRecord& project,
                                                        const std::optional<platform::Uuid>& currentGroup,
                                                        std::size_t limit);

// Sheds scoped exposure previews of groups other than the current one, the
// farthest first, until `resume` encodes within `maxBytes`. True when it fits
// (with or without shedding); false when even without those previews it does not.
// `encoded`, when given, receives the encoding of `resume` as it is left.
bool fitViewResumeWithin(LocalViewResume& resume, const ProjectRecord& project,
                         const std::optional<platform::Uuid>& currentGroup, std::size_t maxBytes,
                         std::string* encoded = nullptr);

}  // namespace selvarin
