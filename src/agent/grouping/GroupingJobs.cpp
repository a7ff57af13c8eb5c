// The two background jobs of the grouping commands: making a plan, and
// drawing an overview page or a comparison as a contact sheet. Each starts on
// the main thread in the receiver's operation slot, hands its heavy step to
// the render queue with copies of the project and context, and comes back to
// the main thread, where it uses the result only while the receiver runs, the
// store's context is the very one it started with and the open project is
// unchanged; whatever the outcome it then frees the slot.
#include "agent/grouping/GroupingMethodSteps.h"

#include "agent/grouping/GroupingMethods.h"

#include "agent/grouping/GroupingValidationCache.h"
#include "agent/visual/VisualSelection.h"
#include "platform/Base64.h"
#include "platform/CancellationError.h"
#include "platform/JsonTree.h"
#include "platform/Sha256.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <atomic>
#include <unordered_map>

namespace selvarin::grouping {
namespace {

using platform::Json;
using platform::Uuid;

// A stored exception can be told apart only by throwing it again. `error` must not be null, as
// rethrowing a null pointer is undefined.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The text is copied into the result while the exception is still held. Something thrown that is
// no std::exception has no text, so that of the invalid failure stands in.
std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return SelvarinAgentFailure::invalid().what();
    }
}

// Carries one request through start, run and deliver; a derived job adds work() and finish(). run
// and work() are on the render queue, the other two steps on the main thread, and work() leaves
// its result in a member that finish() reads later. A job must be owned by a shared_ptr, because
// start hands out further owners of it.
class GroupingJob : public AgentOperationTask, public std::enable_shared_from_this<GroupingJob> {
public:
    // The receiver and the store are held weakly, so a queued job does not keep them alive after
    // shutdown. The context is held strongly: while the job lives no other context can take its
    // address, which makes the pointer comparison in deliver reliable.
    explicit GroupingJob(const Call& call)
        : services_(call.services),
          storage_(call.storage),
          receiver_(call.receiver.weak_from_this()),
          store_(call.held),
          context_(call.context),
          project_(call.project),
          request_(call.request) {}

    // Only raises the flag. The heavy step stops when it next asks, and the slot stays taken until
    // deliver has run.
    void cancel() override { cancelled_ = true; }

    // Publishes the running record, takes the slot and queues the heavy step.
    Json start(SelvarinAutomationService& receiver) {
        // The order matters: if the running record cannot be published, the throw comes before the
        // slot is taken and nothing is queued. The slot is taken before the work is queued, since
        // deliver will free it.
        const Json running = receiver.job(request_, "running", runningFields());
        receiver.publishJob(request_, running);
        receiver.beginOperation(request_.id, shared_from_this());
        services_.renders->async([self = shared_from_this()] { self->run(); });
        return running;
    }

protected:
    // The heavy step, on the render queue; throws its failure.
    virtual void work() = 0;
    // Back on the main thread with the checks passed: the job's own steps,
    // ending with its completed record published. Throws its failure.
    virtual void finish(SelvarinAutomationService& receiver, AgentApplication& store) = 0;

    bool cancelled() const { return cancelled_.load(); }
    // The function owns the job, so it stays valid wherever the renderer keeps it. Storing it in a
    // member of the job would form a cycle, and the job would never be freed.
    std::function<bool()> cancellation() const {
        return [self = shared_from_this()] { return self->cancelled(); };
    }

    VisualMethodServices services_;
    GroupingRepairStorage storage_;
    std::weak_ptr<SelvarinAutomationService> receiver_;
    std::weak_ptr<AgentApplication> store_;
    std::shared_ptr<const ActiveProjectContext> context_;
    ProjectRecord project_;
    SelvarinAgentRequest request_;

private:
    // No exception leaves this step. It is kept for deliver, which is posted after success and
    // failure alike, because the slot is freed only there.
    void run() {
        try {
            // A job cancelled while it waited in the queue skips the heavy step altogether.
            if (cancelled()) throw platform::CancellationError();
            context_->validateIdentity(project_);
            work();
        } catch (...) {
            error_ = std::current_exception();
        }
        services_.mainQueue->post([self = shared_from_this()] { self->deliver(); });
    }

    void deliver() {
        const auto receiver = receiver_.lock();
        // With the receiver gone there is neither a slot to free nor anyone to publish a record.
        if (!receiver) return;
        const auto store = store_.lock();
        // Without the store the slot is still freed, but no further record is published.
        if (!store) {
            receiver->endOperation();
            return;
        }
        try {
            // Asked before the error is looked at, so a cancelled job is recorded as cancelled
            // even if its work had already ended or failed in another way.
            if (cancelled()) throw platform::CancellationError();
            if (error_) std::rethrow_exception(error_);
            // The context is compared by address and the project by value. Reopening a project
            // with the same contents therefore still makes the result stale if that gave a new
            // context. The null test has to stand before the project is read.
            if (receiver->stopped() || store->activeContext() != context_ || store->project() == nullptr ||
                *store->project() != project_) {
                throw SelvarinAgentFailure::stale();
            }
            finish(*receiver, *store);
        } catch (...) {
            failed(*receiver, std::current_exception());
        }
        // Reached after finish and after failed. That is why failed swallows the error of writing
        // its own record: letting it out would leave the slot taken and block the next operation.
        receiver->endOperation();
    }

    void failed(SelvarinAutomationService& receiver, const std::exception_ptr& error) {
        try {
            receiver.publishJob(request_, receiver.job(request_, isCancellation(error) ? "cancelled" : "failed",
                                                       Json{{"saved", false}, {"message", messageOf(error)}}));
        } catch (const std::exception&) {
            // The failure's own record could not be written: the running
            // receipt stays, which replay reports as interrupted.
        }
    }

    // Atomic because it can be set while the render queue is reading it.
    std::atomic<bool> cancelled_{false};
    // Null when the work succeeded. Written before deliver is posted and read only in it.
    std::exception_ptr error_;
};

class PlanJob final : public GroupingJob {
public:
    using GroupingJob::GroupingJob;

private:
    void work() override { plan_ = GroupingRepairPlan::make(project_, context_->root(), request_.id, cancellation()); }

    void finish(SelvarinAutomationService& receiver, AgentApplication& store) override {
        context_->validateIdentity(project_);
        // The plan was made while the main thread went on, so it is checked against the store's
        // project before anything is kept.
        receiver.groupingValidation().validate(*plan_, *store.project(), context_->root(), std::nullopt);
        // Saved before the store gets it: if saving fails, the job ends as failed and the store
        // keeps the plan it had.
        storage_.save(*plan_);
        store.setGroupingRepairPlan(*plan_);
        store.setAgentStatus("類似グループ：全" + std::to_string(plan_->shots.size()) +
                             "枚を小分けで一次確認します。画像送信・採否変更はまだありません");
        Json fields = progressFields(*plan_);
        fields["imagesTransferred"] = false;
        receiver.publishJob(request_, receiver.job(request_, "completed", std::move(fields)));
    }

    // Empty until work() has made the plan. finish may read it unchecked, because a throw in
    // work() is raised again in deliver before finish is called.
    std::optional<GroupingRepairPlan> plan_;
};

// Draws one sheet and publishes it inside the completed record, as Base64 text along with its
// digest. The plan and the sheet are its own copies, so later changes to the store's plan do not
// reach a drawing in progress.
class SheetJob final : public GroupingJob {
public:
    SheetJob(const Call& call, GroupingRepairPlan plan, Sheet sheet)
        : GroupingJob(call), plan_(std::move(plan)), sheet_(std::move(sheet)) {}

private:
    void work() override {
        packet_ = VisualSelection::renderPacket(project_, context_->root(), sheet_.shots, sheet_.overview,
                                                {services_.images.get(), cancellation()});
    }

    void finish(SelvarinAutomationService& receiver, AgentApplication& store) override {
        // 5, 6. The photos of the sheet (and of the anchor's shot) unchanged.
        std::set<Uuid> photos;
        for (const VisualSelection::Shot& shot : sheet_.shots) photos.insert(shot.assetIDs.begin(), shot.assetIDs.end());
        if (sheet_.anchor) {
            // Shot numbers start at 1: number 1 is shots[0], and 0 or a number above the total is
            // stale. The range is tested before the list is read, and the id then shows whether
            // the number still means the same shot.
            const std::int64_t index = sheet_.anchor->shotIndex;
            if (index < 1 || index > static_cast<std::int64_t>(plan_.shots.size()) ||
                plan_.shots[static_cast<std::size_t>(index - 1)].shotID != sheet_.anchor->shotID) {
                throw SelvarinAgentFailure::stale();
            }
            const VisualSelection::Shot& anchored = plan_.shots[static_cast<std::size_t>(index - 1)];
            photos.insert(anchored.assetIDs.begin(), anchored.assetIDs.end());
        }
        context_->validateIdentity(project_);
        // Checked after the drawing, not before: a photo changed in the meantime must not end up
        // in a record that serves as evidence.
        receiver.groupingValidation().validate(plan_, *store.project(), context_->root(), photos);
        // 7.
        platform::Sha256 hash;
        // Taken over the JPEG bytes, not over their Base64 text. A verdict has to quote this very
        // digest, as checkEvidence compares the two.
        hash.update(packet_.jpeg.data(), packet_.jpeg.size());
        const platform::Sha256Digest sha = hash.finish();
        const std::string digest = platform::hexLower(sha.data(), sha.size());
        Json fields{{"planID", plan_.id.text()},
                    {"saved", false},
                    {"imageSHA256", digest},
                    {"comparisonJPEG", platform::base64Encode(packet_.jpeg)},
                    {"metadataStripped", true},
                    {"inspectionRecorded", false},
                    {"scope", GroupingMethodTexts::kScope}};
        if (sheet_.overview) {
            overviewFields(fields, digest);
        } else {
            Json ids = Json::array();
            Json pairs = Json::array();
            for (const GroupingRepairPair& pair : sheet_.comparedPairs) {
                ids.push_back(pair.id.text());
                pairs.push_back(pair.toJson());
            }
            fields["pairIDs"] = std::move(ids);
            fields["pairs"] = std::move(pairs);
            fields["shots"] = VisualSelection::encodeShots(sheet_.shots);
        }
        receiver.publishJob(request_, receiver.job(request_, "completed", std::move(fields)));
    }

    // 8. The page, its scene triage, its receipt and its hints.
    void overviewFields(Json& fields, const std::string& digest) {
        const std::int64_t offset = request_.arguments.offset;
        const auto total = static_cast<std::int64_t>(plan_.shots.size());
        fields["overviewOffset"] = offset;
        // The last page may be short: with 120 shots, offset 100 and limit 48, the count is 20.
        fields["overviewCount"] = std::min(total - offset, request_.arguments.limit);
        fields["overviewIndices"] = sheet_.shotNumbers;
        Json groupNumbers = Json::array();
        for (const VisualSelection::Shot& shot : sheet_.shots) groupNumbers.push_back(shot.groupNumber);
        fields["groupNumbers"] = std::move(groupNumbers);

        const std::unordered_map<Uuid, VisualSceneSignature> signatures(packet_.sceneSignatures.begin(),
                                                                         packet_.sceneSignatures.end());
        const GroupingSceneTriage::Result triage = GroupingSceneTriage::analyze(sheet_.shots, signatures, sheet_.anchor);
        fields["requiredInspectBoundaries"] = triage.boundaries;
        fields["sceneAnchorContinuity"] = true;
        // Ties the triage to this plan, revision, request and image. The anchor kept is the one
        // the analysis gave back, not the one the sheet came with.
        GroupingTriageReceipt receipt;
        receipt.planID = plan_.id;
        receipt.projectID = project_.projectID;
        receipt.revision = project_.revision;
        receipt.evidenceID = request_.id;
        receipt.imageSHA256 = digest;
        receipt.anchor = triage.anchor;
        // Stored before the completed record is published. If it fails, the page is recorded as
        // failed, and no completed page stands without its receipt.
        storage_.append(receipt, request_.id, plan_);
        fields["comparisonCriteria"] = GroupingMethodTexts::kComparisonCriteria;
        Json hints = Json::array();
        // Starts at the second shot, since a boundary is named by the shot on its right and the
        // first shot has no left neighbour on the page.
        for (std::size_t i = 1; i < sheet_.shotNumbers.size(); ++i) {
            const std::int64_t boundary = sheet_.shotNumbers[i];
            // The pair between shots n - 1 and n stands at n - 2: boundary 2 is pairs[0], boundary
            // 57 is pairs[55].
            const GroupingRepairPair& pair = plan_.pairs[static_cast<std::size_t>(boundary - 2)];
            // Left out only when both hold: a pair that must not be merged is listed even if its
            // trigger is the plain overview one.
            if (pair.trigger == GroupingTrigger::kOverviewOnly && pair.mergeAllowed) continue;
            hints.push_back(Json{{"rightIndex", boundary}, {"hint", pair.trigger}, {"mergeAllowed", pair.mergeAllowed}});
        }
        fields["hints"] = std::move(hints);
    }

    GroupingRepairPlan plan_;
    Sheet sheet_;
    VisualSelection::RenderPacket packet_;
};

}  // namespace

Json startPlanJob(const Call& call) {
    return std::make_shared<PlanJob>(call)->start(call.receiver);
}

// Gives back the running record at once. The queued step owns the job from then on, so the caller
// need not keep it.
Json startSheetJob(const Call& call, const GroupingRepairPlan& plan, Sheet sheet) {
    return std::make_shared<SheetJob>(call, plan, std::move(sheet))->start(call.receiver);
}

}  // namespace selvarin::grouping
