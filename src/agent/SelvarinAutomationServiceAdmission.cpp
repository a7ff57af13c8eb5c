// Admission of one request file and its one answer.
#include "agent/SelvarinAutomationService.h"

#include "model/ProjectRecord.h"
#include "platform/JsonTree.h"
#include "platform/UnicodeText.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/SelvarinAgentFiles.h"

#include <cmath>

namespace selvarin {
namespace {

using platform::Json;

// The longest window a request may give itself, and how far ahead of this
// computer's clock it may have been made.
constexpr double kMaxWindowSeconds = 120.0;
constexpr double kMaxClockAheadSeconds = 5.0;

// The file's name without its last extension.
std::string stemOf(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The text of a refusal as an answer can carry it: a message may quote bytes
// of the request (the parser's, a file name) that are not UTF-8.
std::string refusalText(const std::exception_ptr& error) {
    return platform::replacingInvalidUtf8(describeError(error));
}

bool isExpired(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SelvarinAgentFailure& failure) {
        return failure.which() == SelvarinAgentFailure::Case::expired;
    } catch (...) {
        return false;
    }
}

}  // namespace

Json SelvarinAutomationService::admit(const std::filesystem::path& requestFile, std::string& digest) {
    const std::string bytes =
        SelvarinAgentFiles::read(*services_.files, requestFile, SelvarinAgentRequest::kMaxBytes, false);
    digest = requestDigest(bytes);
    SelvarinAgentRequest request = SelvarinAgentRequest::decode(bytes);
    const double now = nowSince1970();
    if (request.version != SelvarinAgentRequest::kVersion) throw SelvarinAgentFailure::invalid();
    if (request.id.text() != stemOf(SelvarinTransportIO::requestName(requestFile))) throw SelvarinAgentFailure::invalid();
    if (!std::isfinite(request.createdAt) || !std::isfinite(request.expiresAt) ||
        !(request.createdAt < request.expiresAt) || request.expiresAt - request.createdAt > kMaxWindowSeconds ||
        request.createdAt > now + kMaxClockAheadSeconds || !SelvarinDistribution::isRequestMethod(request.method)) {
        throw SelvarinAgentFailure::invalid();
    }
    if (now >= request.expiresAt) throw SelvarinAgentFailure::expired();
    // The method is handed the arguments it takes, and no other.
    request.arguments = request.arguments.only(SelvarinDistribution::argumentsOf(request.method));

    if (SelvarinDistribution::isControlMethod(request.method)) {
        const auto application = store_.lock();
        if (!followsCurrentProject_ || request.session != session_ || !application) {
            throw SelvarinAgentFailure::disabled();
        }
        // The control methods are provided by their family; without it they are not offered.
        if (!services_.methods.control) throw SelvarinAgentFailure::invalid();
        return services_.methods.control->execute(*this, request, *application);
    }

    const auto application = readyStore(nullptr);
    if (request.session != session_) throw SelvarinAgentFailure::stale();
    if (application->project()->projectID != request.projectID) throw SelvarinAgentFailure::stale();
    return dispatch(request, *application);
}

void SelvarinAutomationService::process(const std::filesystem::path& request, const std::filesystem::path& response) {
    std::string digest;
    try {
        Json result = admit(request, digest);
        auto answer = std::make_shared<Json>(Json{{"ok", true}, {"requestDigest", digest}, {"result", std::move(result)}});
        respond(response, std::move(answer), std::move(digest), true);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        auto answer = std::make_shared<Json>(Json{{"ok", false}, {"requestDigest", digest}, {"error", refusalText(error)}});
        if (isExpired(error)) {
            (*answer)["errorCode"] = "expired_before_admission";
            (*answer)["notExecuted"] = true;
            (*answer)["rejectedAt"] = nowSince1970();
        }
        respond(response, std::move(answer), std::move(digest), false);
    }
}

void SelvarinAutomationService::refuseUntaken(const std::filesystem::path& response, const std::exception_ptr& error) {
    auto answer = std::make_shared<Json>(
        Json{{"ok", false}, {"requestDigest", ""}, {"error", refusalText(error)}, {"notExecuted", true}});
    respond(response, std::move(answer), std::string(), false);
}

void SelvarinAutomationService::respond(const std::filesystem::path& response,
                                        std::shared_ptr<const Json> answer, std::string digest, bool success) {
    transportQueue_->async([files = services_.files, response, answer = std::move(answer), digest = std::move(digest),
                            success] {
        try {
            SelvarinAgentFiles::write(*files, *answer, response, false);
            return;
        } catch (...) {
            if (success) {
                const Json failure{{"ok", false}, {"requestDigest", digest}, {"error", refusalText(std::current_exception())}};
                try {
                    SelvarinAgentFiles::write(*files, failure, response, false);
                } catch (...) {
                    // The disk refuses: a later poll offers the request again and answers it from its receipt.
                }
                return;
            }
        }
        // A refusal that could not be written would be refused again at every
        // poll: it is answered with a fixed text, made of nothing the request
        // gave, so that only the disk can keep it from being written.
        const Json fixed{{"ok", false}, {"requestDigest", digest}, {"error", SelvarinAgentFailure::invalid().message()}};
        try {
            SelvarinAgentFiles::write(*files, fixed, response, false);
        } catch (...) {
            // Nothing can be written: the request stays unanswered and a later poll offers it again.
        }
    });
}

}  // namespace selvarin
