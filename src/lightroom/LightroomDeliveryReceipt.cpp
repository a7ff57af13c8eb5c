/*
 * Turns the raw fields of a delivery receipt into typed counts, or into nothing at the first check
 * that fails. Identity, time and catalog are checked before the counts, which are then held
 * against the open project's tally and against each other. The result is filled only after the
 * last check, so a caller never gets a partly accepted receipt.
 */
#include "lightroom/LightroomDeliveryReceipt.h"

#include "lightroom/LightroomDecisionCounts.h"
#include "lightroom/LightroomMailboxText.h"
#include "lightroom/LightroomSyncInspector.h"

#include <array>
#include <cctype>

namespace selvarin::lightroom {
namespace {

// The C library's test knows the ASCII hexadecimal digits alone, in every locale.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool sameText(std::string_view a, std::string_view b) { return MailboxText::canonicallyEqual(a, b); }

}  // namespace

std::optional<LightroomDeliveryReceipt> LightroomDeliveryReceipt::read(
    const LightroomSyncReceipts& receipts, const ProjectRecord& project, const platform::Uuid& session,
    const platform::Uuid& token, std::string_view catalog, const platform::Date& now,
    const LightroomReceiptArrivals* arrivals) {
    const auto fields = receipts.fields(MailboxText::kDeliveryFile);
    if (!fields || fields->size() != 24) return std::nullopt;
    const auto& f = *fields;
    if (!sameText(f[0], kTag) || !sameText(f[1], "1") || !sameText(f[2], project.projectID.text())) return std::nullopt;
    // Compared as a number and for equality, so a receipt for an earlier revision of the same
    // project is refused.
    const auto revision = MailboxText::parseInteger(f[3]);
    if (!revision || *revision != project.revision) return std::nullopt;
    if (!sameText(f[4], session.text()) || !sameText(f[5], token.text())) return std::nullopt;

    // Field 7 may be old, but not in the future (of the plug-in's clock, for
    // a receipt current by its arrival only).
    const auto currency = currencyOf(arrivals, MailboxText::kDeliveryFile, f[23], now);
    const auto stamped = MailboxText::parseSeconds(f[6]);
    // The upper bound depends on the currency, which is therefore worked out before this check,
    // although a stale receipt is turned away only further down.
    if (!stamped || *stamped <= 0 || *stamped > latestInside(currency, f[23], now)) return std::nullopt;
    const auto deliveredCatalog = MailboxText::percentDecoded(f[7]);
    if (!deliveredCatalog || !sameText(*deliveredCatalog, catalog)) return std::nullopt;
    if (currency == LightroomReceiptArrivals::Currency::stale) return std::nullopt;
    if (f[21].size() != 64) return std::nullopt;
    for (const char c : f[21]) {
        if (!isHexDigit(c)) return std::nullopt;
    }
    const LightroomDecisionCounts counts = LightroomDecisionCounts::of(project);
    const auto further = LightroomSyncInspector::count(f[22]);
    if (!further || *further > counts.photos) return std::nullopt;

    // c[i] holds f[8 + i], so c[0] is f[8] and c[12] is f[20]; f[22] was read separately above.
    std::array<std::int64_t, 13> c{};  // fields 9 to 21
    for (std::size_t i = 0; i < c.size(); ++i) {
        const auto value = LightroomSyncInspector::count(f[8 + i]);
        if (!value) return std::nullopt;
        c[i] = *value;
    }
    // Every count is below 100,000,000, so no sum below overflows.
    if (c[0] != counts.photos || c[1] != c[0]) return std::nullopt;
    if (c[2] != counts.keep || c[3] != counts.reject || c[4] != counts.unreviewed || c[5] != counts.hold) {
        return std::nullopt;
    }
    // Both groups must split the photos completely: with 10 photos, 4 + 3 + 2 + 1 passes for the
    // decisions, and c[6] to c[8] must also add up to 10.
    if (c[2] + c[3] + c[4] + c[5] != c[1] || c[6] + c[7] + c[8] != c[1]) return std::nullopt;
    // With 10 photos, c[9] may reach 20, as flags and stars can both count for one photo. c[10] =
    // 6 with c[12] = 4 just fits, and c[11] may then be at most 6.
    if (c[9] > 2 * c[1] || c[10] + c[12] > c[1] || c[11] > c[10]) return std::nullopt;

    LightroomDeliveryReceipt out;
    out.photos = c[2] + c[3] + c[4] + c[5];
    out.keep = c[2];
    out.reject = c[3];
    out.unreviewed = c[4];
    out.hold = c[5];
    out.preserved = c[9];
    out.baseCount = c[10];
    out.changed = c[11];
    out.extraCount = c[12];
    out.lastCount = *further;
    return out;
}

}  // namespace selvarin::lightroom
