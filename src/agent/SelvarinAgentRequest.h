// The request the agent writes into the link folder's "requests": a
// nine-key envelope and its 22 optional arguments, the list of the 30 method
// names the link knows, and the digest every response carries. Decoding is
// strict (a missing key, a null or a value of the wrong type in the envelope,
// or a wrong type in the arguments, fails the whole request); ranges are left
// to the methods. The objects of other services that ride in the arguments
// (a proposal, a crop request, observations, a cull group, the grouping
// inputs) are kept as their own JSON, to be decoded by the service that reads
// them. Plain values, any thread.
#pragma once

#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

struct SelvarinAgentArguments {
    std::optional<platform::Uuid> targetOperationID;
    bool includeHolds = false;
    bool includeRejects = false;
    // The compact JSON text of the object the agent sent.
    std::optional<std::string> proposal;
    std::int64_t offset = 0;
    std::int64_t limit = 20;
    std::string query;
    std::optional<std::string> candidateID;
    bool allowImageTransfer = false;
    std::vector<platform::Uuid> visualEvidence;
    std::optional<std::string> appearanceMode;
    bool allowDetailTransfer = false;
    std::optional<std::string> detail;              // JSON text of an object
    std::vector<std::string> observations;          // JSON text of each object
    std::optional<platform::Uuid> cullSessionID;
    std::optional<std::string> cullGroup;           // JSON text of an object
    std::optional<std::string> inspectionMode;      // "all_details" or "targeted_details"
    std::int64_t picksPerGroup = 1;
    std::optional<platform::Uuid> groupingPlanID;
    std::int64_t groupingBudget = 80;
    std::optional<std::string> groupingOverview;    // JSON text of an object
    std::vector<std::string> groupingDecisions;     // JSON text of each object

    // The JSON keys of the 22 arguments, in declaration order.
    static const std::array<std::string_view, 22>& names();
    // This record with every argument whose key is not in `keys` at its default.
    SelvarinAgentArguments only(std::span<const std::string_view> keys) const;

    // The twelve fields with defaults always, the optional ones when present.
    platform::Json toJson() const;
    // Missing keys and nulls give the defaults; unknown keys are ignored.
    // Throws JsonDecodeError for a value of the wrong type.
    static SelvarinAgentArguments fromJson(const platform::JsonReader& reader);

    friend bool operator==(const SelvarinAgentArguments&, const SelvarinAgentArguments&) = default;
};

struct SelvarinAgentRequest {
    std::int64_t version = 1;
    platform::Uuid id;
    platform::Uuid session;
    platform::Uuid projectID;
    std::int64_t revision = 0;
    std::string method;
    double createdAt = 0;   // seconds since 1970
    double expiresAt = 0;   // seconds since 1970
    SelvarinAgentArguments arguments;

    static constexpr std::int64_t kVersion = 1;
    // Requests are read up to this many bytes.
    static constexpr std::size_t kMaxBytes = 2097152;

    // All nine keys, UUIDs as upper-case text.
    platform::Json toJson() const;
    // The compact JSON text of toJson, as a receipt stores it. Throws
    // JsonEncodingError for a time that is not finite.
    std::string encoded() const;
    // Every key required, null refused. Throws JsonDecodeError.
    static SelvarinAgentRequest fromJson(const platform::JsonReader& reader);
    // Parses and decodes the bytes of a request file. Throws JsonDecodeError.
    static SelvarinAgentRequest decode(std::string_view bytes);

    friend bool operator==(const SelvarinAgentRequest&, const SelvarinAgentRequest&) = default;
};

namespace SelvarinDistribution {

// The ten culling names, the three control names, then the seventeen visual
// and grouping names.
const std::array<std::string_view, 30>& requestMethods();
bool isRequestMethod(std::string_view method);
// "projects", "open", "control_job": admitted on the control path.
bool isControlMethod(std::string_view method);
// The keys of the arguments `method` takes: admission hands a method only
// these, every other argument at its default, so they are all that its code
// can read. None for a name that is not a method.
std::span<const std::string_view> argumentsOf(std::string_view method);

}  // namespace SelvarinDistribution

// The SHA-256 of the exact bytes of a request file, 64 lower-case hex digits.
std::string requestDigest(std::string_view bytes);

}  // namespace selvarin
