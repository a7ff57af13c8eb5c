// Where a project's records live: the three folder names of a project and the
// Projects folder of the current data location, and how their paths and
// identifiers compare. No state: any thread.
#pragma once

#include "storage/locations/PersistenceLocations.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace selvarin {

struct ProjectFolderNames {
    std::string all;       // "00_全データ_" + name: the photo folder
    std::string selected;  // "01_採用データ_" + name: the kept-output folder
    std::string records;   // "99_選別記録_" + name: the records folder
};

namespace ProjectPaths {

// The three names for `projectName`, appended unchanged (an empty name leaves
// the bare prefixes).
ProjectFolderNames names(const std::string& projectName);

// The Projects folder of the current data location ("Ostrelle/Projects" in the
// support folder, or "Data/Projects" under the external root). With `create`,
// the folder and its missing parents are created (touches the disk). Passes on
// the location's failures unchanged.
std::filesystem::path localDirectory(PersistenceLocations& locations, bool create);

// Paths, identifiers and fingerprints are equal when canonically equivalent as
// Unicode text; no case folding, no path standardisation.
bool equivalentText(std::string_view a, std::string_view b);

}  // namespace ProjectPaths
}  // namespace selvarin
