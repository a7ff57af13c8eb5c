// "visual_session_begin", "visual_session_status", "visual_session_stage" and
// "visual_session_finish".
#include "agent/visual/VisualMethods.h"

#include "agent/AgentProposalApply.h"
#include "agent/SelvarinAutomationService.h"
#include "agent/visual/VisualCullSession.h"
#include "model/FastUndoEntry.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "platform/JsonTree.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/SelvarinAgentFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace selvarin {
namespace {

using platform::Json;
using platform::Uuid;

// Shared upper bound for the two paged lists in status(); a limit of 51 is refused as invalid, not
// cut down to 50.
constexpr std::int64_t kMaximumStatusPage = 50;

// Each call works on its own copy of the session that is saved under the project's ID. A method
// changes that copy, writes it with sessions_.save and only then hands it to the store, so a throw
// before the save leaves both as they were.
class VisualSessionMethods final : public AgentMethodFamily {
public:
    explicit VisualSessionMethods(VisualMethodServices services)
        : services_(std::move(services)), sessions_(services_.storage), reports_(services_.storage) {}

    // Only begin can run without a saved session. The other names pass through lookup first, so an
    // unknown method fails as stale when the session does not match, and as invalid only when it
    // does.
    Json execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                 AgentApplication& store) override {
        if (store.project() == nullptr || !store.activeContext()) throw SelvarinAgentFailure::stale();
        const ProjectRecord& project = *store.project();
        const std::string& method = request.method;
        if (method == "visual_session_begin") return begin(receiver, request, store, project);
        VisualCullSession session = lookup(receiver, request, store, project);
        if (method == "visual_session_status") return status(request, store, project, std::move(session));
        if (method == "visual_session_stage") return stage(receiver, request, store, project, std::move(session));
        if (method == "visual_session_finish") return finish(receiver, request, store, std::move(session));
        throw SelvarinAgentFailure::invalid();
    }

private:
    std::filesystem::path root(const AgentApplication& store) const { return store.activeContext()->root(); }

    // Callers save the session before coming here, which is what planSaved reports; saved is false
    // because the choices have not been applied to the project.
    Json answer(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                const VisualCullSession& session) {
        Json fields = session.summary();
        fields["saved"] = false;
        fields["planSaved"] = true;
        const Json record = receiver.job(request, "completed", std::move(fields));
        receiver.publishJob(request, record);
        return record;
    }

    Json begin(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request, AgentApplication& store,
               const ProjectRecord& project) {
        if (const auto saved = sessions_.load(project.projectID)) {
            // An unfinished session blocks a new one only at the same project revision. With one
            // saved at revision 7, another request conflicts while the project is at 7 but
            // replaces it once the project is at 8. A finished session, or one with this request's
            // own ID, never blocks.
            if (!saved->savedOperationID && saved->revision == project.revision && saved->id != request.id) {
                throw SelvarinAgentFailure::conflict();
            }
        }
        const std::string modeText = request.arguments.inspectionMode.value_or("all_details");
        const auto mode = fromRawValue<VisualCullInspectionMode>(modeText);
        if (!mode) throw SelvarinAgentFailure::invalid();
        VisualCullSession session =
            VisualCullSession::begin(project, root(store), request.id, request.arguments.picksPerGroup,
                                     request.arguments.includeRejects, *mode);
        // Runs before the save, so a throw here leaves the earlier saved session in place.
        store.activeContext()->validateIdentity(project);
        sessions_.save(session);
        store.setVisualCullSession(session);
        return answer(receiver, request, session);
    }

    // Returns a session with no pending operation: reconcile either clears the mark or throws. No
    // saved session and a different session ID both give stale.
    VisualCullSession lookup(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                             AgentApplication& store, const ProjectRecord& project) {
        std::optional<VisualCullSession> session = sessions_.load(project.projectID);
        if (!session || request.arguments.cullSessionID != session->id) throw SelvarinAgentFailure::stale();
        if (session->pendingOperationID) reconcile(receiver, store, project, *session);
        return std::move(*session);
    }

    // Settles a finish that was saving when it was cut off: saved when its
    // undo step is the latest change and its receipt is that finish of this
    // session, open again when nothing was saved, else a conflict.
    void reconcile(SelvarinAutomationService& receiver, const AgentApplication& store, const ProjectRecord& project,
                   VisualCullSession& session) {
        const Uuid pending = *session.pendingOperationID;
        const std::filesystem::path file = receiver.receiptPath(pending, std::nullopt);
        struct stat status {};
        Json receipt = Json::object();
        // The link itself is examined, not its target. If the call fails, the receipt stays an
        // empty object, and the lookups below then find nothing in it.
        if (services_.storage.files->fstatat(AT_FDCWD, file.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            receipt = SelvarinAgentFiles::object(*services_.storage.files, file, true);
        }
        const ProjectV12Record* histories = store.v12Record();
        // Only the newest undo step counts, so a later change on top of the finish makes this
        // false.
        const bool latest =
            histories && !histories->undoHistory.empty() && histories->undoHistory.back().isAgentStep(pending);
        const auto saved = receipt.find("saved");
        const bool receiptSaved = saved != receipt.end() && saved->is_boolean() && saved->get<bool>();
        // All three signs must agree that nothing was saved before the session is reopened. Past
        // this point at least one of them speaks for a change, so a missing or unreadable field
        // ends in a conflict instead of a guess.
        if (project.revision == session.revision && !latest && !receiptSaved) {
            session.pendingOperationID.reset();
            sessions_.save(session);
            return;
        }
        const auto method = receipt.find("method");
        const auto stored = receipt.find("request");
        if (method == receipt.end() || *method != "visual_session_finish" || stored == receipt.end() ||
            !stored->is_string()) {
            throw SelvarinAgentFailure::conflict();
        }
        const SelvarinAgentRequest finish = SelvarinAgentRequest::decode(stored->get_ref<const std::string&>());
        // The finish must have moved the project exactly one revision: a session at 7 is settled
        // with the project at 8, while 9 means something else changed as well.
        if (finish.arguments.cullSessionID != session.id || finish.projectID != project.projectID ||
            finish.revision != session.revision || !latest || project.revision != session.revision + 1) {
            throw SelvarinAgentFailure::conflict();
        }
        session.savedOperationID = pending;
        session.savedRevision = project.revision;
        session.pendingOperationID.reset();
        // The last argument is false because the project is now one revision past the session's,
        // as it is for a finished session in status(). Validation precedes the save, so a throw
        // keeps the pending mark stored and the next lookup tries again.
        session.validate(project, root(store), false);
        sessions_.save(session);
    }

    Json status(const SelvarinAgentRequest& request, AgentApplication& store, const ProjectRecord& project,
                VisualCullSession session) {
        const SelvarinAgentArguments& arguments = request.arguments;
        // Must precede the casts to size_t below, where a negative offset would turn into a huge
        // one.
        if (arguments.offset < 0 || arguments.limit < 1 || arguments.limit > kMaximumStatusPage) {
            throw SelvarinAgentFailure::invalid();
        }
        session.validate(project, root(store), !session.savedOperationID);
        store.setVisualCullSession(session);
        Json out = session.summary();
        const auto offset = static_cast<std::size_t>(arguments.offset);
        const auto limit = static_cast<std::size_t>(arguments.limit);
        Json groups = Json::array();
        const std::vector<Uuid> ids = session.groupIDs();
        // Offset 2 with limit 2 over five groups gives those at indexes 2 and 3; an offset past
        // the end gives an empty array.
        for (std::size_t i = offset; i < ids.size() && groups.size() < limit; ++i) groups.push_back(ids[i].text());
        out["groups"] = std::move(groups);
        // Not paged: every shot of the next group is listed whatever the offset and limit, and the
        // field is absent when there is no next group.
        if (const auto next = session.nextGroupID()) {
            Json shots = Json::array();
            for (const VisualSelection::Shot& shot : session.shots) {
                if (shot.groupID == *next) shots.push_back(shot.toJson());
            }
            out["nextGroupShots"] = std::move(shots);
        }
        Json choices = Json::array();
        // Counts choices across all groups as one flat list. With groups of 3 and 2 choices,
        // offset 2 and limit 2 give the last choice of the first group and the first of the
        // second. The increment has to stay on the left of the && so that skipped choices are
        // counted too.
        std::size_t index = 0;
        for (const VisualCullGroup& group : session.groups) {
            for (const VisualCullChoice& choice : group.choices) {
                if (index++ >= offset && choices.size() < limit) choices.push_back(choice.toJson());
            }
        }
        out["choices"] = std::move(choices);
        return out;
    }

    std::vector<VisualInspectionEntry> currentEntries(const AgentApplication& store, const ProjectRecord& project) {
        return reports_.load(project).currentEntries(project, root(store));
    }

    Json stage(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request, AgentApplication& store,
               const ProjectRecord& project, VisualCullSession session) {
        session.validate(project, root(store), true);
        const std::vector<VisualInspectionEntry> entries = currentEntries(store, project);
        if (!request.arguments.cullGroup) throw SelvarinAgentFailure::invalid();
        VisualCullGroup group;
        try {
            // The group arrives as JSON text inside an argument. Only decode errors become invalid
            // here; other exceptions pass through unchanged.
            group = VisualCullGroup::fromJson(platform::JsonReader(platform::parseJson(*request.arguments.cullGroup)));
        } catch (const platform::JsonDecodeError&) {
            throw SelvarinAgentFailure::invalid();
        }
        // Changes the local copy only; nothing is stored until the save below.
        session.stage(group, entries);
        store.activeContext()->validateIdentity(project);
        sessions_.save(session);
        store.setVisualCullSession(session);
        return answer(receiver, request, session);
    }

    Json finish(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request, AgentApplication& store,
                VisualCullSession session) {
        const ProjectRecord& project = *store.project();
        session.validate(project, root(store), true);
        const std::vector<VisualInspectionEntry> entries = currentEntries(store, project);
        // The caller has to repeat the choice about rejects made at begin; a differing value is
        // refused before anything is published or saved.
        if (request.arguments.includeRejects != session.allowRejects) throw SelvarinAgentFailure::invalid();
        // Stages every group again, from an empty list, against the inspection entries as they are
        // now. The copy is then dropped, so its only effect is to stop the finish by throwing when
        // a group no longer passes.
        VisualCullSession check = session;
        check.groups.clear();
        for (const VisualCullGroup& group : session.groups) check.stage(group, entries);
        // A report already held by the store is used as it is; the saved one is loaded only when
        // there is none.
        if (store.faceReviewReport() == nullptr) store.loadSavedFaceReport();
        const AgentFaceReport* report = store.faceReviewReport();
        if (report == nullptr) throw SelvarinAgentFailure::stale();
        const FaceCullProposal proposal = session.proposal(report->reportKey(), services_.now());
        store.validateFaceCullProposal(proposal);
        receiver.publishJob(request, receiver.job(request, "running", Json{{"saved", false}}));
        // The mark must be on disk before apply starts. If apply is cut off or throws, it stays
        // there, and the next lookup uses it to find out whether the project was changed.
        session.pendingOperationID = request.id;
        sessions_.save(session);
        // Copied out before apply receives the store; afterwards the project is fetched from the
        // store again instead of through this reference.
        const std::int64_t baseRevision = project.revision;

        Json record = AgentProposalApply::apply(receiver, request, proposal, store);
        const auto phase = record.find("phase");
        session.pendingOperationID.reset();
        // Any other phase, or none at all, clears the mark without recording a save, which leaves
        // the session open for another finish.
        if (phase != record.end() && *phase == "completed") {
            session.savedOperationID = request.id;
            session.savedRevision = store.project() ? store.project()->revision : baseRevision;
            sessions_.save(session);
            store.setVisualCullSession(session);
            store.setAgentStatus(VisualMethodTexts::kSessionSaved);
        } else {
            sessions_.save(session);
        }
        return record;
    }

    // Must stay declared before the two storages: members are initialised in this order, and the
    // constructor builds both from services_.storage.
    VisualMethodServices services_;
    VisualCullSessionStorage sessions_;
    VisualInspectionStorage reports_;
};

}  // namespace

std::shared_ptr<AgentMethodFamily> makeVisualSessionMethods(VisualMethodServices services) {
    requireVisualServices(services);
    return std::make_shared<VisualSessionMethods>(std::move(services));
}

void provideVisualCulling(AgentMethodFamilies& families, VisualMethodServices services) {
    // The move has to come second; the other way round, the comparison methods would be given
    // services already moved from.
    families.visual = makeVisualComparisonMethods(services);
    families.visualSessions = makeVisualSessionMethods(std::move(services));
}

}  // namespace selvarin
