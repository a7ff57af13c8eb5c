// "visual_queue", "visual_compare", "visual_detail", "visual_result",
// "visual_observe" and "visual_apply".
#include "agent/visual/VisualMethods.h"

#include "agent/AgentCompletionMessage.h"
#include "agent/AgentProposalApply.h"
#include "agent/SelvarinAutomationService.h"
#include "agent/visual/VisualCullSession.h"
#include "agent/visual/VisualDetail.h"
#include "agent/visual/VisualSelection.h"
#include "faces/FaceCullProposal.h"
#include "faces/FaceReviewDigest.h"
#include "faces/FaceReviewFailure.h"
#include "model/ProjectRecord.h"
#include "model/RecordJson.h"
#include "platform/Base64.h"
#include "platform/CancellationError.h"
#include "platform/JsonTree.h"
#include "platform/Sha256.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/SelvarinAgentFiles.h"

#include <atomic>
#include <set>
#include <stdexcept>

namespace selvarin {
namespace {

using platform::Json;
using platform::Uuid;
using VisualSelection::Shot;

// Bounds the shots in one answer; the agent reads further ones by raising the offset.
constexpr std::int64_t kMaximumQueuePage = 50;
constexpr std::size_t kMaximumObservations = 16;
// Each cited ID costs one receipt read in applyKeeps, so this also bounds the file reads of a
// request.
constexpr std::size_t kMaximumEvidence = 1000;

// Only JsonDecodeError becomes an invalid request; another exception passes through unchanged. The
// coding has to match the one the agent's object was written with: a proposal is read with the
// platform default because proposalTemplate writes it that way.
template <class T>
T decodeArgument(const std::string& text, const platform::JsonCoding& coding = {}) {
    try {
        const Json value = platform::parseJson(text);
        return T::fromJson(platform::JsonReader(value, coding));
    } catch (const platform::JsonDecodeError&) {
        throw SelvarinAgentFailure::invalid();  // a malformed object the agent sent
    }
}

// The reference points into the application's own record, so it is for use within the current main
// thread call. Work that outlives the call takes a copy, as Delivery does.
const ProjectRecord& openProject(const AgentApplication& store) {
    if (store.project() == nullptr) throw SelvarinAgentFailure::stale();
    return *store.project();
}

std::shared_ptr<const ActiveProjectContext> openContext(const AgentApplication& store) {
    auto context = store.activeContext();
    if (!context) throw SelvarinAgentFailure::stale();
    return context;
}

// The receipt of operation `id` in the pinned project's ledger.
Json readReceipt(SelvarinAutomationService& receiver, platform::FileSystem& files, const Uuid& id) {
    return SelvarinAgentFiles::object(files, receiver.receiptPath(id, std::nullopt), true);
}

// A missing key and a value that is not a string both give none. Callers compare the result
// directly with the expected text, so a damaged receipt fails the comparison instead of throwing a
// type error.
std::optional<std::string> stringAt(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The methods whose receipts count as evidence of a look. An absent method equals neither name and
// is refused.
bool isImageMethod(const std::optional<std::string>& method) {
    return method == "visual_compare" || method == "visual_detail";
}

// An exception that is not a std::exception has no text of its own and borrows the one of the
// invalid failure. The text is copied into the returned string before that temporary failure goes
// away.
std::string failureMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return SelvarinAgentFailure::invalid().what();
    }
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// One image being drawn for the agent: accepted on the main thread, drawn on
// the render queue, delivered back on the main thread.
class Delivery final : public AgentOperationTask, public std::enable_shared_from_this<Delivery> {
public:
    // The project is held as a copy, so drawing on the render queue never touches the
    // application's live record, and deliver can compare the two afterwards. Receiver and
    // application are held weakly: a drawing under way keeps neither alive.
    Delivery(const VisualMethodServices& services, std::weak_ptr<SelvarinAutomationService> receiver,
             std::weak_ptr<AgentApplication> store, std::shared_ptr<const ActiveProjectContext> context,
             ProjectRecord project, SelvarinAgentRequest request, std::vector<Shot> page,
             std::map<Uuid, FaceSourceStamp> stamps, std::optional<VisualDetailRequest> detail)
        : services_(services),
          receiver_(std::move(receiver)),
          store_(std::move(store)),
          context_(std::move(context)),
          project_(std::move(project)),
          request_(std::move(request)),
          page_(std::move(page)),
          stamps_(std::move(stamps)),
          detail_(std::move(detail)) {}

    // Only sets an atomic flag, since the drawing runs on another thread. render reads it before
    // starting and hands it to the drawing as a callback; deliver does not look at it.
    void cancel() override { cancelled_ = true; }

    // On the render queue.
    void render() {
        // Whatever is thrown is kept in error_ and raised again in deliver, because receipts and
        // application state are handled on the main thread. The picture, crop details and error
        // need no lock: deliver is posted only after they are written.
        try {
            if (cancelled_) throw platform::CancellationError();
            context_->validateIdentity(project_);
            // The callback captures a plain pointer, which is enough because it is used during
            // this call, while the queued closure holds the delivery.
            const auto cancelled = [self = this] { return self->cancelled_.load(); };
            if (detail_) {
                VisualDetail::Crop crop =
                    VisualDetail::render(project_, context_->root(), *detail_, {services_.images.get(), cancelled});
                jpeg_ = std::move(crop.jpeg);
                info_ = crop.info;
            } else {
                jpeg_ = VisualSelection::renderPacket(project_, context_->root(), page_, false,
                                                      {services_.images.get(), cancelled})
                            .jpeg;
            }
        } catch (...) {
            error_ = std::current_exception();
        }
        services_.mainQueue->post([self = shared_from_this()] { self->deliver(); });
    }

private:
    // Back on the main thread.
    void deliver() {
        // Without a receiver there is nobody to report to. Without the application the receipt is
        // left as it is, but the operation must still be ended, or the receiver would go on
        // counting it as running.
        const auto receiver = receiver_.lock();
        if (!receiver) return;
        const auto store = store_.lock();
        if (!store) {
            receiver->endOperation();
            return;
        }
        try {
            if (error_) std::rethrow_exception(error_);
            // The same context object and an equal record are both required. Any change to the
            // project while the image was being drawn, even a single decision, makes the result
            // stale, so the agent is not given a picture labelled with a revision that has moved
            // on.
            if (receiver->stopped() || store->activeContext() != context_ || store->project() == nullptr ||
                *store->project() != project_) {
                throw SelvarinAgentFailure::stale();
            }
            context_->validateIdentity(project_);
            Json record = receiver->job(request_, "completed", completedFields());
            if (info_) record["detailInfo"] = info_->toJson();
            // The stamps were taken before drawing; reading them again here and finding them equal
            // shows that the page's files did not change in between. Assets of other shots have no
            // stamp and are skipped.
            for (const AssetRecord& asset : project_.assets) {
                const auto kept = stamps_.find(asset.id);
                if (kept == stamps_.end()) continue;
                if (FaceSourceStamp::read(asset, context_->root()) != kept->second) {
                    throw FaceReviewFailure::sourceChanged();
                }
            }
            // A proposal needs the key of a face report, so the template is left out when the
            // application holds none. The report is checked against the current files first, so
            // that the template does not rest on an outdated one.
            if (const AgentFaceReport* report = store->faceReviewReport()) {
                report->validateSources(project_, *context_);
                record["proposalTemplate"] = proposalTemplate(report->reportKey());
            }
            receiver->publishJob(request_, record);
            store->setAgentStatus("画像取得のみ（AIの確認記録はまだありません）：番号" + std::to_string(page_.front().index) +
                                  "〜" + std::to_string(page_.back().index) + "／全" + std::to_string(totalShots_) +
                                  "ショット。まだ採否は保存していません");
        } catch (...) {
            // A failure at any step above, the drawing included, ends here, so the receipt is
            // rewritten as failed or cancelled. endOperation follows on both paths and comes last,
            // after the receipt has its final state.
            failed(*receiver, *store, std::current_exception());
        }
        receiver->endOperation();
    }

    // Builds the part of the receipt that later calls depend on: withObservation reads back shots,
    // imageSHA256, sourceStamps, viewKind and detailInfo, and applyKeeps reads shots. Renaming a
    // key here breaks those checks. It also sets totalShots_, which the status line in deliver
    // uses afterwards.
    Json completedFields() {
        const std::vector<Shot> all = VisualSelection::shots(project_);
        totalShots_ = all.size();
        // A detail request names an asset, not a page position, so its offset is derived from the
        // shot's index, which counts from 1: the shot with index 5 gives offset 4.
        const std::int64_t offset = detail_ ? page_.front().index - 1 : request_.arguments.offset;
        // Becomes the level of the recorded observation. A compare page with a single shot counts
        // as an individual look, one with several as a contact sheet, and applyKeeps accepts only
        // individual and detail looks.
        std::string viewKind = detail_ ? "detail" : page_.size() == 1 ? "individual" : "contact";
        return Json{{"shots", VisualSelection::encodeShots(page_)},
                    {"totalShots", totalShots_},
                    {"offset", offset},
                    {"count", page_.size()},
                    {"imageSHA256", platform::hexLower(sha().data(), sha().size())},
                    {"comparisonJPEG", platform::base64Encode(jpeg_)},
                    {"metadataStripped", true},
                    {"saved", false},
                    {"sourceStamps", json::encode(stamps_, platform::JsonCoding())},
                    {"inspectionRecorded", false},
                    {"viewKind", std::move(viewKind)}};
    }

    // Taken over the JPEG bytes, not their Base64 text. The agent must send the same hash back
    // with its observation, which ties the note to this picture.
    platform::Sha256Digest sha() const {
        platform::Sha256 hash;
        hash.update(jpeg_.data(), jpeg_.size());
        return hash.finish();
    }

    // A proposal for the agent to fill in, bound to this project, revision, root folder and face
    // report. Shots with a protected decision are left out; the rest start as hold. Since
    // visual_apply takes only keep decisions, an entry must be changed to keep, or removed, before
    // the proposal is sent there.
    Json proposalTemplate(std::string reportKey) const {
        FaceCullProposal proposal;
        proposal.projectID = project_.projectID;
        proposal.revision = project_.revision;
        proposal.rootKey = digest(project_.projectRootPath);
        proposal.reportKey = std::move(reportKey);
        proposal.createdAt = services_.now();
        for (const Shot& shot : page_) {
            if (shot.protectedDecision) continue;
            FaceCullDecision decision;
            decision.id = shot.shotID;
            decision.assetIDs = shot.assetIDs;
            decision.review = ReviewState::hold;
            decision.reasons = {VisualMethodTexts::kTemplateReason};
            proposal.decisions.push_back(std::move(decision));
        }
        return proposal.toJson(platform::JsonCoding::platformDefault());
    }

    // The session is marked first and the receipt written second. recordFailures swallows ordinary
    // errors of its own, so trouble with the session does not stop the receipt from being written.
    void failed(SelvarinAutomationService& receiver, AgentApplication& store, const std::exception_ptr& error) {
        recordFailures(store);
        try {
            receiver.publishJob(request_, receiver.job(request_, isCancellation(error) ? "cancelled" : "failed",
                                                       Json{{"message", failureMessage(error)}, {"saved", false}}));
        } catch (const std::exception&) {
            // The failure's own record could not be written: the "running"
            // receipt stays, which replay later reports as interrupted.
        }
    }

    // The page's shots become failures of an unsaved session of this revision.
    void recordFailures(AgentApplication& store) {
        try {
            const VisualCullSessionStorage sessions(services_.storage);
            // Nothing is marked when the session was already saved by an operation, belongs to
            // another revision, or the project has changed since the request: the failure would
            // then be noted against work it has nothing to do with.
            std::optional<VisualCullSession> session = sessions.load(project_.projectID);
            if (!session || session->savedOperationID || session->revision != project_.revision ||
                store.project() == nullptr || *store.project() != project_) {
                return;
            }
            // A shot that already has a failure gets this text instead. The session is saved
            // before it is given to the application, so what is shown is also on disk.
            for (const Shot& shot : page_) session->failures[shot.shotID] = VisualMethodTexts::kDeliveryFailed;
            sessions.save(*session);
            store.setVisualCullSession(std::move(session));
            store.renewOverviewEvidenceGeneration();
        } catch (const std::exception&) {
            // No session to mark, or it could not be saved: the job's own
            // failed record still tells the agent.
        }
    }

    VisualMethodServices services_;
    std::weak_ptr<SelvarinAutomationService> receiver_;
    std::weak_ptr<AgentApplication> store_;
    std::shared_ptr<const ActiveProjectContext> context_;
    ProjectRecord project_;
    SelvarinAgentRequest request_;
    std::vector<Shot> page_;
    std::map<Uuid, FaceSourceStamp> stamps_;
    std::optional<VisualDetailRequest> detail_;
    std::atomic<bool> cancelled_{false};
    std::exception_ptr error_;
    std::vector<std::uint8_t> jpeg_;
    std::optional<VisualDetail::CropInfo> info_;
    std::size_t totalShots_ = 0;
};

class VisualComparisonMethods final : public AgentMethodFamily {
public:
    explicit VisualComparisonMethods(VisualMethodServices services) : services_(std::move(services)) {}

    // The method name selects the handler. visual_queue, visual_compare and visual_detail leave
    // decisions alone, visual_result only reads, visual_observe adds to the inspection history,
    // and visual_apply is the one that can change decisions.
    Json execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                 AgentApplication& store) override {
        const std::string& method = request.method;
        if (method == "visual_queue") return queue(request, store);
        if (method == "visual_compare" || method == "visual_detail") return acceptImage(receiver, request, store);
        if (method == "visual_result") return result(receiver, request, store);
        if (method == "visual_observe") return observe(receiver, request, store);
        if (method == "visual_apply") return applyKeeps(receiver, request, store);
        throw SelvarinAgentFailure::invalid();
    }

private:
    Json queue(const SelvarinAgentRequest& request, const AgentApplication& store) const {
        const SelvarinAgentArguments& arguments = request.arguments;
        // The negative check must come before the offset is converted to an unsigned index below,
        // where -1 would turn into a huge number.
        if (arguments.offset < 0 || arguments.limit < 1 || arguments.limit > kMaximumQueuePage) {
            throw SelvarinAgentFailure::invalid();
        }
        // Lists shots without drawing anything. With 70 shots, offset 50 and limit 50 give the
        // last 20; an offset at or past the end gives an empty list, and totalShots still tells
        // the agent where the end is.
        const std::vector<Shot> all = VisualSelection::shots(openProject(store));
        Json shown = Json::array();
        for (auto i = static_cast<std::size_t>(arguments.offset);
             i < all.size() && shown.size() < static_cast<std::size_t>(arguments.limit); ++i) {
            shown.push_back(all[i].toJson());
        }
        return Json{{"projectID", request.projectID.text()},
                    {"revision", request.revision},
                    {"totalShots", all.size()},
                    {"offset", arguments.offset},
                    {"shots", std::move(shown)},
                    {"noImages", true}};
    }

    // Checks the request, stamps the source files, publishes a running receipt and hands the
    // drawing to a Delivery. The agent gets the running receipt at once and fetches the picture
    // later with visual_result.
    Json acceptImage(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request, AgentApplication& store) {
        const std::shared_ptr<AgentApplication> held = receiver.readyStore(&request);
        const ProjectRecord& project = openProject(store);
        const auto context = openContext(store);

        std::vector<Shot> page;
        std::optional<VisualDetailRequest> detail;
        if (request.method == "visual_detail") {
            if (!request.arguments.detail) throw SelvarinAgentFailure::invalid();
            detail = decodeArgument<VisualDetailRequest>(*request.arguments.detail);
            // A detail request names one asset, but its whole shot becomes the page. All the
            // shot's files are therefore stamped, as withObservation later needs a stamp for each
            // asset of the shot.
            for (const Shot& shot : VisualSelection::shots(project)) {
                if (std::find(shot.assetIDs.begin(), shot.assetIDs.end(), detail->assetID) != shot.assetIDs.end()) {
                    page.push_back(shot);
                    break;
                }
            }
            if (page.empty()) throw SelvarinAgentFailure::invalid();
            // The returned rectangle is dropped; the call matters here only for what it may throw,
            // before the request is accepted.
            detail->rect(1024, 1024);
        } else {
            page = VisualSelection::page(project, request.arguments.offset, request.arguments.limit);
        }

        // Only files on the page are stamped, which keeps the cost in line with the page and not
        // with the project. The stamps must be read before drawing starts, since deliver compares
        // them with the state afterwards.
        std::set<Uuid> onPage;
        for (const Shot& shot : page) onPage.insert(shot.assetIDs.begin(), shot.assetIDs.end());
        std::map<Uuid, FaceSourceStamp> stamps;
        for (const AssetRecord& asset : project.assets) {
            if (onPage.contains(asset.id)) stamps.insert_or_assign(asset.id, FaceSourceStamp::read(asset, context->root()));
        }
        // Only a request that passed every check gives the application a face report.
        store.prepareVisualFaceReport();

        // The order matters. The running receipt is written before the drawing is queued, so it
        // cannot overwrite a finished one, and the operation is registered before it can end. The
        // queued closure shares ownership of the delivery until the drawing is done.
        const Json running = receiver.job(request, "running", Json::object());
        receiver.publishJob(request, running);
        auto delivery = std::make_shared<Delivery>(services_, receiver.weak_from_this(), held, context, project,
                                                   request, std::move(page), std::move(stamps), std::move(detail));
        receiver.beginOperation(request.id, delivery);
        services_.renders->async([delivery] { delivery->render(); });
        return running;
    }

    // Returns the receipt of an earlier image operation. The phase is not checked, so a running or
    // failed receipt comes back as well and the agent can ask again until it is completed.
    // Grouping images can be fetched here too, though they do not count as evidence for
    // observations or keeps.
    Json result(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                const AgentApplication& store) const {
        const SelvarinAgentArguments& arguments = request.arguments;
        if (!arguments.allowImageTransfer || !arguments.targetOperationID) throw SelvarinAgentFailure::invalid();
        Json receipt = readReceipt(receiver, *services_.storage.files, *arguments.targetOperationID);
        const std::optional<std::string> method = stringAt(receipt, "method");
        if (!isImageMethod(method) && method != "grouping_compare" && method != "grouping_overview") {
            throw SelvarinAgentFailure::stale();
        }
        // A detail crop needs its own permission on top of the general one for image transfer.
        if (method == "visual_detail" && !arguments.allowDetailTransfer) throw SelvarinAgentFailure::stale();
        const auto revision = receipt.find("baseRevision");
        // The receipt must be for the project and revision the request names. A missing or wrongly
        // typed field counts as a mismatch.
        if (stringAt(receipt, "projectID") != request.projectID.text() || revision == receipt.end() ||
            !revision->is_number_integer() || revision->get<std::int64_t>() != request.revision) {
            throw SelvarinAgentFailure::stale();
        }
        if (const AgentFaceReport* report = store.faceReviewReport()) {
            report->validateSources(openProject(store), *openContext(store));
        }
        receipt.erase("request");
        return receipt;
    }

    // Either all observations are recorded or none: they are added to a report in memory, and it
    // is saved only after the last one passed. Decisions and revision stay as they are, which is
    // why the answer says saved is false while inspectionSaved is true.
    Json observe(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request, AgentApplication& store) {
        const std::vector<std::string>& sent = request.arguments.observations;
        if (sent.empty() || sent.size() > kMaximumObservations) throw SelvarinAgentFailure::invalid();
        std::vector<VisualObservationInput> observations;
        for (const std::string& text : sent) observations.push_back(decodeArgument<VisualObservationInput>(text));
        const ProjectRecord& project = openProject(store);
        const auto context = openContext(store);
        const VisualInspectionStorage reports(services_.storage);
        VisualInspectionReport report = reports.load(project);

        // Passing the growing report along lets a repeat within the same request be recognised,
        // not only one from an earlier request.
        for (const VisualObservationInput& observation : observations) {
            report = withObservation(std::move(report), observation, receiver, project, *context);
        }
        context->validateIdentity(project);
        reports.save(report, project);
        store.setVisualInspection(project.projectID, report.currentEntries(project, context->root()),
                                  VisualMethodTexts::kInspectionSaved);
        const Json record = receiver.job(request, "completed",
                                         Json{{"inspectionSaved", true},
                                              {"saved", false},
                                              {"revision", project.revision},
                                              {"acknowledgedComparisons", observations.size()},
                                              {"reviewStateUnchanged", true}});
        receiver.publishJob(request, record);
        return record;
    }

    // `report` with the entry of `observation` checked against its receipt and
    // the files, and appended unless it was recorded before.
    VisualInspectionReport withObservation(VisualInspectionReport report, const VisualObservationInput& observation,
                                           SelvarinAutomationService& receiver, const ProjectRecord& project,
                                           const ActiveProjectContext& context) {
        const Json receipt = readReceipt(receiver, *services_.storage.files, observation.evidenceID);
        const auto stale = [] { return SelvarinAgentFailure::stale(); };
        const auto revision = receipt.find("baseRevision");
        // The evidence must be a completed image of this project at its present revision, and the
        // hash must be the one of the picture delivered. A look at an earlier revision cannot be
        // recorded for the current one.
        if (!isImageMethod(stringAt(receipt, "method")) || stringAt(receipt, "phase") != "completed" ||
            stringAt(receipt, "projectID") != project.projectID.text() || revision == receipt.end() ||
            !revision->is_number_integer() || revision->get<std::int64_t>() != project.revision ||
            stringAt(receipt, "imageSHA256") != observation.imageSHA256) {
            throw stale();
        }
        const auto shots = receipt.find("shots");
        if (shots == receipt.end() || !shots->is_array()) throw stale();
        const Json* shot = nullptr;
        for (const Json& candidate : *shots) {
            if (!candidate.is_object()) throw stale();
            if (!shot && stringAt(candidate, "shotID") == observation.shotID.text()) shot = &candidate;
        }
        if (shot == nullptr) throw stale();
        const auto assetIDs = shot->find("assetIDs");
        if (assetIDs == shot->end() || !assetIDs->is_array()) throw stale();
        // Collected as a set, so the order of the IDs in the receipt does not matter in the
        // comparison with the project below.
        std::set<Uuid> receiptAssets;
        for (const Json& id : *assetIDs) {
            if (!id.is_string()) throw stale();
            const auto parsed = Uuid::parse(id.get<std::string>());
            if (!parsed) throw stale();
            receiptAssets.insert(*parsed);
        }
        const auto sourceStamps = receipt.find("sourceStamps");
        const std::optional<std::string> viewKind = stringAt(receipt, "viewKind");
        if (sourceStamps == receipt.end() || !viewKind) throw stale();
        const auto stamps = platform::JsonReader(*sourceStamps).as<std::map<Uuid, FaceSourceStamp>>();

        VisualInspectionEntry entry;
        std::set<Uuid> projectAssets;
        for (const AssetRecord& asset : project.assets) {
            if (asset.shotID == observation.shotID) projectAssets.insert(asset.id);
        }
        // The shot must consist of the same assets as when it was drawn. If the receipt lists two
        // and the shot now has a third, the agent has not seen all of it and the observation is
        // refused.
        if (projectAssets != receiptAssets) throw stale();
        for (const AssetRecord& asset : project.assets) {
            if (asset.shotID != observation.shotID) continue;
            // Compares each file as it is now with the stamp in the receipt, so a photo replaced
            // since the look is not recorded as inspected.
            const FaceSourceStamp now = FaceSourceStamp::read(asset, context.root());
            const auto recorded = stamps.find(asset.id);
            if (recorded == stamps.end() || recorded->second != now) throw FaceReviewFailure::sourceChanged();
            entry.assetIDs.push_back(asset.id);
            entry.sources.insert_or_assign(asset.id, now);
        }
        // Only a crop has a region. Its four pixel values are required whole numbers, while asset
        // and quality may be missing and are then left empty.
        if (*viewKind == "detail") {
            const auto info = receipt.find("detailInfo");
            if (info == receipt.end() || !info->is_object()) throw SelvarinAgentFailure::invalid();
            std::array<std::int64_t, 4> rect{};
            const char* keys[] = {"pixelX", "pixelY", "pixelWidth", "pixelHeight"};
            for (std::size_t i = 0; i < rect.size(); ++i) {
                const auto value = info->find(keys[i]);
                if (value == info->end() || !value->is_number_integer()) throw SelvarinAgentFailure::invalid();
                rect[i] = value->get<std::int64_t>();
            }
            entry.region = VisualRegion{static_cast<double>(rect[0]), static_cast<double>(rect[1]),
                                        static_cast<double>(rect[2]), static_cast<double>(rect[3])};
            if (const auto asset = stringAt(*info, "assetID")) entry.detailAssetID = Uuid::parse(*asset);
            entry.sourceQuality = stringAt(*info, "quality");
        }
        // Evidence and shot together identify an observation, so one contact sheet can carry a
        // note for each of its shots. Sending the same one again is harmless, for instance after a
        // lost answer; a different note or judgment for the pair is a conflict and does not
        // replace the first.
        for (const VisualInspectionEntry& recorded : report.entries) {
            if (recorded.evidenceID != observation.evidenceID || recorded.shotID != observation.shotID) continue;
            if (recorded.imageSHA256 != observation.imageSHA256 || recorded.note != observation.note ||
                recorded.judgment != observation.judgment) {
                throw SelvarinAgentFailure::conflict();
            }
            return report;  // acknowledged before: nothing to add
        }
        entry.id = Uuid::random();
        entry.evidenceID = observation.evidenceID;
        entry.shotID = observation.shotID;
        entry.revision = project.revision;
        entry.imageSHA256 = observation.imageSHA256;
        // The level comes from the receipt, not from the agent, so a contact sheet cannot be
        // reported as an individual look.
        entry.level = *viewKind;
        entry.note = observation.note;
        entry.judgment = observation.judgment;
        entry.acknowledgedAt = services_.now();
        report.entries.push_back(std::move(entry));
        return report;
    }

    // Applies keep decisions in three stages: the request's form, then the cited receipts, then
    // the recorded observations. The project is changed only by AgentProposalApply at the end, so
    // a refusal before it leaves decisions untouched.
    Json applyKeeps(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request, AgentApplication& store) {
        const SelvarinAgentArguments& arguments = request.arguments;
        if (!arguments.proposal) throw SelvarinAgentFailure::invalid();
        const auto proposal = decodeArgument<FaceCullProposal>(*arguments.proposal, platform::JsonCoding::platformDefault());
        const std::vector<Uuid>& evidence = arguments.visualEvidence;
        if (evidence.empty() || evidence.size() > kMaximumEvidence || arguments.includeHolds || arguments.includeRejects) {
            throw SelvarinAgentFailure::invalid();
        }
        for (const FaceCullDecision& decision : proposal.decisions) {
            if (decision.review != ReviewState::keep) throw SelvarinAgentFailure::invalid();
        }
        // Gathers the shots shown in any of the cited images, leaving out those with a protected
        // decision. A proposal touching a shot outside this set is refused.
        std::set<Uuid> seen;
        for (const Uuid& id : evidence) {
            const Json receipt = readReceipt(receiver, *services_.storage.files, id);
            const auto revision = receipt.find("baseRevision");
            const auto shots = receipt.find("shots");
            if (!isImageMethod(stringAt(receipt, "method")) || stringAt(receipt, "phase") != "completed" ||
                stringAt(receipt, "projectID") != request.projectID.text() || revision == receipt.end() ||
                !revision->is_number_integer() || revision->get<std::int64_t>() != request.revision ||
                shots == receipt.end() || !shots->is_array()) {
                throw SelvarinAgentFailure::stale();
            }
            for (const Json& shot : *shots) {
                if (!shot.is_object()) throw SelvarinAgentFailure::stale();
                const auto flag = shot.find("protectedDecision");
                const auto shotID = stringAt(shot, "shotID");
                if (flag == shot.end() || !flag->is_boolean() || flag->get<bool>() || !shotID) continue;
                if (const auto parsed = Uuid::parse(*shotID)) seen.insert(*parsed);
            }
        }
        for (const FaceCullDecision& decision : proposal.decisions) {
            if (!seen.contains(decision.id)) throw SelvarinAgentFailure::invalid();
        }
        const ProjectRecord& project = openProject(store);
        // Uses the entries that still hold for the current files, not the whole stored history.
        const std::vector<VisualInspectionEntry> entries =
            VisualInspectionStorage(services_.storage).load(project).currentEntries(project, openContext(store)->root());
        const std::set<Uuid> cited(evidence.begin(), evidence.end());
        // For each shot the agent must have recorded keep_candidate twice, from an individual view
        // and from a detail crop, with both operations among the cited evidence. A contact sheet
        // and a crop together are not enough and give analysisIncomplete.
        for (const FaceCullDecision& decision : proposal.decisions) {
            bool individual = false;
            bool detail = false;
            for (const VisualInspectionEntry& entry : entries) {
                if (entry.shotID != decision.id || entry.revision != request.revision ||
                    entry.judgment != "keep_candidate" || !cited.contains(entry.evidenceID)) {
                    continue;
                }
                individual = individual || entry.level == "individual";
                detail = detail || entry.level == "detail";
            }
            if (!individual || !detail) throw SelvarinAgentFailure::analysisIncomplete(VisualMethodTexts::kApplyNeedsLooks);
        }
        Json record = AgentProposalApply::apply(receiver, request, proposal, store);
        // Set from the returned record, so the status line reports completion only when apply did
        // not throw.
        store.setAgentStatus(AgentCompletionMessage::make(record));
        return record;
    }

    VisualMethodServices services_;
};

}  // namespace

std::shared_ptr<AgentMethodFamily> makeVisualComparisonMethods(VisualMethodServices services) {
    // Must run before the move: it may fill in the render queue on this same object.
    requireVisualServices(services);
    return std::make_shared<VisualComparisonMethods>(std::move(services));
}

void requireVisualServices(VisualMethodServices& services) {
    // Checked when the family is made, so a missing service shows at setup and not in the middle
    // of a request. The render queue is the exception: without one, a new queue is created here,
    // and callers that want several families to share a queue must pass it in.
    if (services.storage.files == nullptr || !services.images || services.mainQueue == nullptr || !services.now) {
        throw std::invalid_argument("the visual methods need every service");
    }
    if (!services.renders) services.renders = std::make_shared<OperationRenderQueue>();
}

}  // namespace selvarin
