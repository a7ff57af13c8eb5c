// The project control methods of the agent link: "projects" lists the
// project folders the agent may open (the candidates of the photo libraries
// the user allowed, a page at a time) and keeps the whole listing in the
// receiver's candidate catalog; "control_job" reports an opening from its
// control receipt; "open" is handed to the opening family when the build has
// one. Also the look-up that finds a listed candidate again, checked afresh,
// for the opening. Main thread only; the sources do blocking file work there.
#pragma once

#include "agent/AgentMethodFamilies.h"
#include "agent/AgentPhotoLibrary.h"
#include "agent/AgentProjectCandidates.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "storage/access/AccessGrant.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class AppServices;

// Where the control methods find the libraries, the saved grants and the
// saved projects. Each may throw; its failure is the request's.
struct AgentProjectSources {
    std::function<AgentPhotoLibraryLoad()> libraries;
    std::function<std::vector<AccessGrant>()> grants;
    AgentSavedProjectLookup savedProject;
    platform::FileSystem* files = nullptr;  // the searches' file calls; must outlive the family

    // The application's: the stored libraries, the grants file, the saved
    // records of the local projects folder. `services` must outlive them.
    static AgentProjectSources of(AppServices& services, AgentPhotoLibraryServices libraries);
};

// A listed candidate found again for an opening: its library, its folder and,
// as a fresh search gives them, its saved project and that project's grant.
struct AgentOpenTarget {
    AgentPhotoLibrary library;
    std::filesystem::path folder;
    std::optional<std::string> savedProjectID;
    std::optional<std::string> grantID;
};

class AgentControlMethods final : public AgentMethodFamily {
public:
    static constexpr std::int64_t kMaxPage = 50;

    // `opening` runs "open"; none: "open" is refused as invalid.
    explicit AgentControlMethods(AgentProjectSources sources, std::shared_ptr<AgentMethodFamily> opening = nullptr);

    platform::Json execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                           AgentApplication& application) override;

    // The candidate `candidateID` of the receiver's catalog, its library among
    // the live ones and its folder, checked again by a search of that library
    // for the folder's exact name (whatever its length). Throws
    // AccessFailure::identity (not listed, its library gone, fields missing,
    // no longer found or its saved project changed), AccessFailure::invalidPath
    // (outside the library, reached through a link), the failures of the
    // path check, the sources and the search.
    AgentOpenTarget locate(SelvarinAutomationService& receiver, const std::string& candidateID) const;

private:
    platform::Json projects(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request) const;
    platform::Json controlJob(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request) const;

    AgentProjectSources sources_;
    std::shared_ptr<AgentMethodFamily> opening_;
};

}  // namespace selvarin
