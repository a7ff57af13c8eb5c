// The services the persistence layer calls (PersistenceService and the view
// position store): where the records live, the folder access, the
// preferences that hold the view positions in local mode, and the file calls
// every record goes through (tests substitute one that fails). Plain values;
// a service that keeps a copy keeps them alive.
#pragma once

#include <memory>

namespace selvarin {

class PersistenceLocations;
class ResourceAccess;
namespace platform {
class FileSystem;
class PreferenceStore;
}  // namespace platform

struct PersistenceServices {
    std::shared_ptr<PersistenceLocations> locations;
    std::shared_ptr<ResourceAccess> access;
    std::shared_ptr<platform::PreferenceStore> defaults;  // the view positions in local mode
    platform::FileSystem* files = nullptr;
};

}  // namespace selvarin
