// The agent's "open": switches the application to a project folder that the
// last "projects" listing offered, named only by its candidate id. The folder,
// its library and its access grant come from the application's own records
// and are checked again before anything happens; a repeated request id is
// answered from its control receipt and never runs twice. The answer comes at
// once ("running", or "completed" when the project is already open); the
// opening itself is the store's own automatic open, which a watcher on the
// main queue follows every 0.1 s for at most 300 s by the wall clock before it
// stores the "completed" or "failed" record, sets the link's status line and
// serves the waiting requests. While it runs it holds the receiver's operation
// slot, so every other agent operation is refused as busy. Main thread only;
// the checks and the folder access do blocking file work there.
#pragma once

#include "agent/AgentControlMethods.h"
#include "agent/AgentMethodFamilies.h"
#include "platform/Date.h"
#include "platform/MainQueue.h"
#include "storage/access/AccessGrant.h"
#include "storage/access/ActiveProjectContext.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace selvarin {

// Where "open" finds the candidate again and how it gets access to its folder.
struct AgentProjectOpenSources {
    AgentProjectSources projects;  // the listing's libraries, grants and saved projects
    // The access context of a saved project's grant; may throw.
    std::function<std::shared_ptr<ActiveProjectContext>(const AccessGrant&)> savedContext;
    // A new access context (and grant) for a folder never opened; may throw.
    std::function<std::shared_ptr<ActiveProjectContext>(const std::filesystem::path&)> openContext;
    platform::MainQueue* mainQueue = nullptr;  // the watcher's checks; must outlive the family
    std::function<platform::Date()> now;       // the wall clock of the deadline

    // The contexts made as the store's own opening makes them: a saved grant
    // activated, or a new grant for the chosen folder. `access` must outlive them.
    static AgentProjectOpenSources of(AgentProjectSources projects, ProjectAccessServices access,
                                      platform::MainQueue& mainQueue, std::function<platform::Date()> now);
};

class AgentProjectOpenMethod final : public AgentMethodFamily {
public:
    static constexpr std::chrono::milliseconds kCheckInterval{100};
    static constexpr double kDeadlineSeconds = 300;
    static constexpr const char* kOpenedStatus = "案件を開きました。チャットから解析・選別できます";
    static constexpr const char* kFailedStatus = "案件を開けませんでした。元の判定を保持しています";
    // The failure record's message when the link stopped the opening.
    static constexpr const char* kStoppedMessage = "ChatGPTの処理を停止しました";

    // Throws std::invalid_argument without a main queue, a clock or a provider.
    explicit AgentProjectOpenMethod(AgentProjectOpenSources sources);

    // "open" only (SelvarinAgentFailure::invalid for any other method). The
    // receipt's record for a repeated id; else, after the admission (stale,
    // busy) and the checks of the candidate (AccessFailure::identity,
    // ::invalidPath, the providers' and the search's failures), the
    // already-open record or the start record with the opening started.
    platform::Json execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                           AgentApplication& application) override;

private:
    platform::Json fromReceipt(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request) const;
    std::shared_ptr<ActiveProjectContext> folderAccess(const AgentOpenTarget& target) const;

    AgentProjectOpenSources sources_;
    AgentControlMethods locator_;  // finds a listed candidate again
};

}  // namespace selvarin
