#include "storage/files/AgentPhotoLibraryStore.h"

#include "storage/files/SelvarinAgentFiles.h"

namespace selvarin::AgentPhotoLibraryStore {

void validate(const std::filesystem::path& folder) {
    // The same checks as the agent's shared files: a folder the user shares
    // with the agent and a photo folder opened unasked are judged alike.
    SelvarinAgentFiles::validate(folder, false);
}

}  // namespace selvarin::AgentPhotoLibraryStore
