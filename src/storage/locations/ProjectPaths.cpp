#include "storage/locations/ProjectPaths.h"

#include "platform/PosixError.h"
#include "platform/UnicodeText.h"

#include <system_error>

namespace selvarin::ProjectPaths {

ProjectFolderNames names(const std::string& projectName) {
    return {"00_全データ_" + projectName, "01_採用データ_" + projectName, "99_選別記録_" + projectName};
}

std::filesystem::path localDirectory(PersistenceLocations& locations, bool create) {
    std::filesystem::path folder = locations.projects();
    if (create) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) throw platform::PosixError(error.value(), "mkdir " + folder.string());
    }
    return folder;
}

bool equivalentText(std::string_view a, std::string_view b) {
    return a == b || platform::normalizeNfc(a) == platform::normalizeNfc(b);
}

}  // namespace selvarin::ProjectPaths
