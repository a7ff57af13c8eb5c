// The delivery receipt "delivery-ack.tsv" of plug-ins newer than version 10:
// written once the four decisions have been read back from the catalog (from
// version 12 on also when some photos could not be applied, with their
// count), and accepted only when it agrees count for
// count with the open project and with the catalog the plug-in runs against.
// A plain value; any thread.
#pragma once

#include "lightroom/LightroomReceiptArrivals.h"
#include "lightroom/LightroomSyncReceipts.h"
#include "model/ProjectRecord.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace selvarin::lightroom {

struct LightroomDeliveryReceipt {
    static constexpr const char* kTag = "SELVARIN_DELIVERY_ACK";

    std::int64_t photos = 0;
    std::int64_t keep = 0;
    std::int64_t reject = 0;
    std::int64_t unreviewed = 0;
    std::int64_t hold = 0;
    std::int64_t preserved = 0;  // existing Lightroom flags and stars kept
    std::int64_t baseCount = 0;
    std::int64_t changed = 0;  // photos whose existing edit information changed, at most baseCount
    std::int64_t extraCount = 0;
    // Field 23: from plug-in version 12 on, the photos whose decisions could
    // not be applied (a hand-over of registered photos only to a catalog that
    // lacks them); earlier versions count something of their own there.
    std::int64_t lastCount = 0;

    // The delivery receipt of `receipts`, or none at the first broken rule
    // (twenty-four fields; this project, revision, session and token; its
    // catalog, percent-decoded, canonically equal to `catalog`; every count
    // consistent with the project and with the others; written less than 15
    // seconds ago, or current by its arrival with `arrivals`, its delivery
    // time then bound by its own clock). Pure.
    static std::optional<LightroomDeliveryReceipt> read(const LightroomSyncReceipts& receipts,
                                                        const ProjectRecord& project, const platform::Uuid& session,
                                                        const platform::Uuid& token, std::string_view catalog,
                                                        const platform::Date& now,
                                                        const LightroomReceiptArrivals* arrivals = nullptr);

    friend bool operator==(const LightroomDeliveryReceipt&, const LightroomDeliveryReceipt&) = default;
};

}  // namespace selvarin::lightroom
