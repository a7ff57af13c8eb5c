// The face review's AI hand-off: the package written for an outside AI and
// its proposal read back as the pending one (FaceReviewService.h).
#include "faces/FaceAgentPackage.h"
#include "faces/FaceCullPlanner.h"
#include "faces/FaceReviewFailure.h"
#include "faces/FaceReviewService.h"
#include "faces/FaceReviewSources.h"
#include "platform/PosixFileSystem.h"
#include "storage/access/ActiveProjectContext.h"

#include <exception>

namespace selvarin {

bool FaceReviewService::handOffAllowed() const {
    return host_.project() && state_.report && host_.activeContext() && !state_.busy && !fileStepPending();
}

void FaceReviewService::exportFaceAgentPackage() {
    if (!handOffAllowed()) return;
    const FaceReviewSavePanel panel{FaceReviewText::kExportTitle, FaceReviewText::exportFileName(host_.project()->projectID)};
    const std::weak_ptr<Anchor> weak = anchor_;
    services_.dialogs->chooseSaveLocation(panel, [weak](std::optional<std::filesystem::path> chosen) {
        const auto anchor = weak.lock();
        if (!anchor || !chosen) return;
        FaceReviewService& s = *anchor->service;
        if (!s.handOffAllowed()) return;  // the state moved on while the panel was open
        const auto context = s.host_.activeContext();
        std::function<platform::Date()> now = s.services_.now;
        s.onWorker([file = *chosen, project = *s.host_.project(), report = s.state_.report, context,
                    now]() -> Continuation {
            std::optional<std::string> failure;
            try {
                const std::filesystem::path target = FaceAgentHandOff::checkedDestination(file, context->root());
                FaceReviewSources::validate(*report, project, *context);
                const std::string bytes = FaceAgentHandOff::encode(FaceAgentHandOff::package(project, *report, now()));
                FaceAgentHandOff::write(platform::realFileSystem(), bytes, target);
            } catch (const std::exception&) {
                failure = describeError(std::current_exception());
            }
            return [failure](FaceReviewService& self) {
                if (failure) return self.host_.setErrorMessage(*failure);
                self.state_.status = FaceReviewText::kExported;
                self.changed();
            };
        });
    });
}

void FaceReviewService::importFaceCullProposal() {
    if (!handOffAllowed()) return;
    const std::weak_ptr<Anchor> weak = anchor_;
    services_.dialogs->chooseFile({FaceReviewText::kImportTitle}, [weak](std::optional<std::filesystem::path> chosen) {
        const auto anchor = weak.lock();
        if (!anchor || !chosen) return;
        FaceReviewService& s = *anchor->service;
        if (!s.handOffAllowed()) return;
        const auto context = s.host_.activeContext();
        const std::uint64_t reportSerial = s.reportSerial_;
        s.onWorker([file = *chosen, project = *s.host_.project(), report = s.state_.report, context,
                    reportSerial]() -> Continuation {
            std::optional<FaceCullProposal> proposal;
            std::string failure;
            try {
                FaceCullProposal read = FaceAgentHandOff::readProposal(platform::realFileSystem(), file,
                                                                       kMaximumProposalBytes);
                FaceReviewSources::validate(*report, project, *context);
                FaceCullPlanner::validate(read, project, *report, context->root(), FaceReviewReport::currentAlgorithm());
                proposal = std::move(read);
            } catch (const std::exception&) {
                failure = describeError(std::current_exception());
            }
            return [proposal = std::move(proposal), failure, projectID = project.projectID, revision = project.revision,
                    context, reportSerial](FaceReviewService& self) mutable {
                const ProjectRecord* open = self.host_.project();
                if (proposal && (!self.contextIsCurrent(context, projectID) || open->revision != revision ||
                                 self.reportSerial_ != reportSerial)) {
                    proposal.reset();  // checked against a project or report that is no longer the open one
                    failure = FaceReviewFailure::staleProposal().message();
                }
                if (proposal) self.knownKey_.emplace(reportSerial, proposal->reportKey);  // checked against it
                self.state_.proposal = proposal ? std::make_shared<const FaceCullProposal>(std::move(*proposal)) : nullptr;
                ++self.proposalSerial_;
                if (self.state_.proposal) self.state_.status = FaceReviewText::kImported;
                else self.host_.setErrorMessage(failure);
                self.changed();
            };
        });
    });
}

}  // namespace selvarin
