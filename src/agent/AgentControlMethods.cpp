/*
 * Answers the agent's listing and job questions and finds a listed folder again for an opening. A
 * "projects" request searches the loaded libraries and fills the receiver's candidate catalog,
 * which locate later reads, so an id has to be listed before it can be opened. The catalog only
 * says what was offered: locate loads the libraries and grants anew and repeats the search before
 * it returns a target. Job reports are read from the receipt file and adjusted in the reply alone.
 */
#include "agent/AgentControlMethods.h"

#include "agent/SelvarinAutomationService.h"
#include "platform/JsonTree.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/PathText.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/files/SelvarinAgentFiles.h"
#include "storage/locations/AppServices.h"
#include "storage/persistence/PersistenceService.h"

#include <algorithm>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using platform::Json;

// The text under `key`, or AccessFailure::identity.
const std::string& textOf(const Json& candidate, const char* key) {
    const auto found = candidate.find(key);
    if (found == candidate.end() || !found->is_string()) throw AccessFailure::identity();
    return found->get_ref<const std::string&>();
}

// Gives none where textOf throws. In locate two absent values compare equal, so a folder that had
// no saved project and still has none passes.
std::optional<std::string> optionalText(const Json& candidate, const char* key) {
    const auto found = candidate.find(key);
    if (found == candidate.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

// The lambdas keep a reference to `services` and a copy of `libraries`, and each call reads the
// current state instead of a snapshot taken here.
AgentProjectSources AgentProjectSources::of(AppServices& services, AgentPhotoLibraryServices libraries) {
    AgentProjectSources out;
    out.libraries = [libraries] { return AgentPhotoLibraryStore::load(libraries); };
    out.grants = [&services] { return services.access().grantStore().readAll(); };
    out.savedProject = [&services](const std::string& rootPath, const platform::Uuid& projectID) {
        return PersistenceService(services.persistence()).findLocalValidated(rootPath, projectID, std::nullopt);
    };
    out.files = &services.files();
    return out;
}

AgentControlMethods::AgentControlMethods(AgentProjectSources sources, std::shared_ptr<AgentMethodFamily> opening)
    : sources_(std::move(sources)), opening_(std::move(opening)) {}

Json AgentControlMethods::execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                                  AgentApplication& application) {
    if (request.method == "control_job") return controlJob(receiver, request);
    if (request.method == "projects") return projects(receiver, request);
    // Without an opening family the test fails and "open" falls through to the same refusal as an
    // unknown method.
    if (request.method == "open" && opening_) return opening_->execute(receiver, request, application);
    throw SelvarinAgentFailure::invalid();
}

Json AgentControlMethods::projects(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request) const {
    const SelvarinAgentArguments& arguments = request.arguments;
    // Refused before any search, so a bad page request leaves the catalog as it was. A limit of 50
    // passes and 51 does not; the check on offset also makes the later cast to an unsigned size
    // sound.
    if (arguments.offset < 0 || arguments.limit < 1 || arguments.limit > kMaxPage) throw SelvarinAgentFailure::invalid();
    const AgentPhotoLibraryLoad loaded = sources_.libraries();
    const std::vector<AccessGrant> grants = sources_.grants();
    std::vector<Json> found = AgentPhotoLibraryStore::candidates(*sources_.files, loaded.libraries, arguments.query,
                                                                 grants, sources_.savedProject);

    Json catalog = Json::object();
    for (const Json& candidate : found) {
        // Keyed by id for locate. A candidate without a text id stays in the reply but cannot be
        // opened, and of two with the same id the first is kept.
        if (const auto id = optionalText(candidate, "candidateID")) catalog.emplace(*id, candidate);
    }
    // Replaces the former catalog whole, with every page's candidates, so an id from any page can
    // be opened. The copy has to be finished before the paging below moves entries out of `found`.
    receiver.candidateCatalog() = std::move(catalog);

    Json libraries = Json::array();
    for (const AgentPhotoLibrary& library : loaded.libraries) {
        libraries.push_back(Json{{"libraryID", library.libraryID()}, {"name", library.root.filename().string()}});
    }
    Json page = Json::array();
    const auto offset = static_cast<std::size_t>(arguments.offset);
    // With offset 50, limit 50 and 120 found, i runs from 50 to 99; with offset 100 it stops at
    // 119. An offset past the end gives an empty page. Comparing i - offset with the limit avoids
    // adding two numbers supplied by the request.
    for (std::size_t i = offset; i < found.size() && i - offset < static_cast<std::size_t>(arguments.limit); ++i) {
        page.push_back(std::move(found[i]));
    }
    // The total is the size of the whole listing, not of the page. Moving entries out did not
    // shrink `found`, so the count is still right here.
    Json out{{"libraries", std::move(libraries)},
             {"total", found.size()},
             {"offset", arguments.offset},
             {"candidates", std::move(page)},
             {"setupRequired", loaded.libraries.empty()}};
    // A library that could not be reached is said, so the agent can tell the
    // user why its projects are missing.
    if (!loaded.unavailable.empty()) {
        Json unavailable = Json::array();
        for (const AgentUnavailableLibrary& library : loaded.unavailable) {
            unavailable.push_back(Json{{"name", fs::path(library.path).filename().string()}, {"reason", library.reason}});
        }
        out["unavailableLibraries"] = std::move(unavailable);
    }
    return out;
}

Json AgentControlMethods::controlJob(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request) const {
    const auto& target = request.arguments.targetOperationID;
    if (!target) throw SelvarinAgentFailure::invalid();
    const std::string bytes = SelvarinAgentFiles::read(*sources_.files, receiver.controlReceiptPath(*target),
                                                       static_cast<std::int64_t>(SelvarinAgentFiles::kMaxJsonBytes), true);
    Json record = platform::parseJson(bytes);
    if (!record.is_object()) throw SelvarinAgentFailure::invalid();
    // The stored request is left out of what the agent gets back.
    record.erase("request");
    const auto phase = record.find("phase");
    // A receipt still "running" for an operation that is not the receiver's active one has nobody
    // left to finish it. It is reported as "interrupted"; the file itself is not rewritten.
    if (phase != record.end() && phase->is_string() && *phase == "running" && receiver.activeID() != *target) {
        record["phase"] = "interrupted";
    }
    return record;
}

AgentOpenTarget AgentControlMethods::locate(SelvarinAutomationService& receiver, const std::string& candidateID) const {
    const AgentPhotoLibraryLoad loaded = sources_.libraries();
    const auto listed = receiver.candidateCatalog().find(candidateID);
    if (listed == receiver.candidateCatalog().end()) throw AccessFailure::identity();
    // This reference, and the texts taken from it below, point into the receiver's catalog, so the
    // catalog must not be replaced while locate runs.
    const Json& candidate = *listed;
    const std::string& libraryID = textOf(candidate, "libraryID");
    // The library is matched by id among those loaded just now, so one that was removed or cannot
    // be reached since the listing is refused.
    const auto library = std::find_if(loaded.libraries.begin(), loaded.libraries.end(),
                                      [&](const AgentPhotoLibrary& l) { return l.libraryID() == libraryID; });
    if (library == loaded.libraries.end()) throw AccessFailure::identity();
    const std::string& relativePath = textOf(candidate, "relativePath");
    const std::string& name = textOf(candidate, "name");
    const fs::path folder = SafeProjectPath::resolve(relativePath, library->root);

    const std::vector<AccessGrant> grants = sources_.grants();
    // The folder's exact name: a listed folder is found again whatever the
    // length of its name, which a query would not allow.
    const std::vector<Json> fresh =
        AgentPhotoLibraryStore::candidatesNamed(*sources_.files, {*library}, name, grants, sources_.savedProject);
    // The search goes by name, and several folders in a library may share one, so the id picks the
    // right one.
    const auto again = std::find_if(fresh.begin(), fresh.end(), [&](const Json& c) {
        return optionalText(c, "candidateID") == candidateID;
    });
    if (again == fresh.end()) throw AccessFailure::identity();
    // If the folder gained, lost or changed its saved project since the listing, the agent chose
    // on old information and has to list again.
    if (optionalText(*again, "savedProjectID") != optionalText(candidate, "savedProjectID")) {
        throw AccessFailure::identity();
    }
    // The first test refuses the library root itself and whatever lies outside it. The second
    // refuses a path that changes once links are resolved, which could lead elsewhere although its
    // text lies below the root.
    if (!pathtext::strictlyBelow(library->root.string(), folder.string()) ||
        pathtext::resolvingSymlinks(folder) != folder.string()) {
        throw AccessFailure::invalidPath();
    }
    // The project and grant ids come from the fresh search, not from the catalog.
    return AgentOpenTarget{*library, folder, optionalText(*again, "savedProjectID"), optionalText(*again, "grantID")};
}

}  // namespace selvarin
