/*
 * Turns successive reads of the receipt files into a memory of what arrived and when, and judges
 * receipts by it. Each read goes through record(), which keeps the newest version of a receipt in
 * arrivals_ and adds a sample to samples_ when that arrival counts as moved. The const queries
 * currency(), lag() and limit() only read these two, so their answers are as recent as the last
 * record() call.
 */
#include "lightroom/LightroomReceiptArrivals.h"

#include "lightroom/LightroomMailboxText.h"
#include "lightroom/LightroomSyncInspector.h"

#include <algorithm>

namespace selvarin::lightroom {

LightroomSyncReceipts LightroomReceiptArrivals::record(const LightroomSyncReceipts& read,
                                                       const platform::Date& readAt) {
    LightroomSyncReceipts out;
    for (const auto& [name, bytes] : read.files) {
        // Names without a time field pass through as read; the loop below decides about the
        // others.
        if (!LightroomSyncReceipts::writtenField(name)) out.files.emplace(name, bytes);
    }
    const double seen = readAt.secondsSinceReferenceDate();
    for (const char* name : LightroomSyncReceipts::kFileNames) {
        const auto field = LightroomSyncReceipts::writtenField(name);
        if (!field) continue;
        const auto found = read.files.find(name);
        std::optional<std::vector<std::string>> fields;
        if (found != read.files.end()) fields = LightroomSyncReceipts::split(found->second);
        std::optional<double> stamp;
        // The size check guards the index: a truncated line gives no stamp and is handled like a
        // missing file.
        if (fields && fields->size() > *field) stamp = MailboxText::parseSeconds((*fields)[*field]);
        auto entry = arrivals_.find(name);
        if (stamp) {
            // With 1000 stored, a stamp of 935 is below 940 and replaces the entry, but does not
            // count as moved; 950 is taken for an older copy and changes nothing.
            if (entry == arrivals_.end() || *stamp > entry->second.stamp ||
                *stamp < entry->second.stamp - kSetBackSeconds) {
                // A newer stamp than the one before, or a first one fresh by this clock.
                const bool moved = entry != arrivals_.end()
                                       ? *stamp > entry->second.stamp
                                       : LightroomSyncInspector::fresh((*fields)[*field], readAt);
                Arrival arrival{found->second, (*fields)[*field], *stamp, readAt, seen - *stamp, moved};
                if (moved) {
                    // A gap of a minute or more tells of no rhythm (a file left long before).
                    std::optional<double> gap;
                    // Must be read before the entry is replaced below, since it needs the previous
                    // arrival's seenAt.
                    if (entry != arrivals_.end()) gap = seen - entry->second.seenAt.secondsSinceReferenceDate();
                    if (gap && *gap >= kWindowSeconds) gap.reset();
                    samples_.push_back({readAt, arrival.lag, gap});
                }
                entry = arrivals_.insert_or_assign(name, std::move(arrival)).first;
            } else if (*stamp == entry->second.stamp) {
                // Written again within the same moment: the later content counts.
                entry->second.bytes = found->second;
                // seenAt stays as it was, so rewriting a receipt under the same stamp does not
                // prolong its life.
                entry->second.written = (*fields)[*field];
            }
        } else if (entry == arrivals_.end()) {
            // Nothing arrived before: the bytes are judged as they are.
            if (found != read.files.end()) out.files.emplace(name, found->second);
            // Skips the line after the branch, which would dereference the end iterator.
            continue;
        }
        out.files.insert_or_assign(name, entry->second.bytes);
    }

    // A progress line that went while the acknowledgement was written again stands no longer.
    const auto progress = arrivals_.find(MailboxText::kProgressFile);
    const auto acknowledgement = arrivals_.find(MailboxText::kAcknowledgementFile);
    const auto readProgress = read.files.find(MailboxText::kProgressFile);
    // A progress file that is present but cannot be split counts as not read, just like a missing
    // one.
    const bool progressRead = readProgress != read.files.end() && LightroomSyncReceipts::split(readProgress->second);
    if (progress != arrivals_.end() && acknowledgement != arrivals_.end() && !progressRead &&
        acknowledgement->second.stamp >= progress->second.stamp) {
        // Both copies must go: the one in out for this read, and the stored one so that the next
        // read does not bring it back.
        arrivals_.erase(progress);
        out.files.erase(MailboxText::kProgressFile);
    }

    // The second condition drops samples that lie in the future after this computer's clock was
    // set back.
    while (!samples_.empty() && (seen - samples_.front().at.secondsSinceReferenceDate() >= kWindowSeconds ||
                                 samples_.front().at.secondsSinceReferenceDate() > seen)) {
        samples_.pop_front();
    }
    return out;
}

void LightroomReceiptArrivals::reset() {
    arrivals_.clear();
    samples_.clear();
}

LightroomReceiptArrivals::Currency LightroomReceiptArrivals::currency(std::string_view name,
                                                                      std::string_view written,
                                                                      const platform::Date& now) const {
    if (LightroomSyncInspector::fresh(written, now)) return Currency::fresh;
    const auto entry = arrivals_.find(name);
    // The text must match the stored version, so an arrival never vouches for another version of
    // the receipt.
    if (entry == arrivals_.end() || !entry->second.moved || entry->second.written != written) return Currency::stale;
    const double since = now.secondsSinceReferenceDate() - entry->second.seenAt.secondsSinceReferenceDate();
    if (since < 0) return Currency::stale;
    // A lag of 10 counts as 2, so the receipt stays current for 13 seconds after arrival; a
    // negative lag counts as 0 and gives the full 15.
    const double age = since + std::clamp(entry->second.lag, 0.0, kPollAllowanceSeconds);
    return age < LightroomSyncInspector::kFreshnessSeconds || since < limit(now) ? Currency::arrived : Currency::stale;
}

// Transport delay only adds to the lag, so the smallest sample lies closest to the clocks' real
// difference. A negative result is possible when Lightroom's clock runs ahead.
std::optional<double> LightroomReceiptArrivals::lag(const platform::Date& now) const {
    std::optional<double> least;
    const double at = now.secondsSinceReferenceDate();
    for (const Sample& sample : samples_) {
        const double since = at - sample.at.secondsSinceReferenceDate();
        if (since < 0 || since >= kWindowSeconds) continue;
        if (!least || sample.lag < *least) least = sample.lag;
    }
    return least;
}

double LightroomReceiptArrivals::limit(const platform::Date& now) const {
    double longest = 0;
    const double at = now.secondsSinceReferenceDate();
    for (const Sample& sample : samples_) {
        const double since = at - sample.at.secondsSinceReferenceDate();
        if (since < 0 || since >= kWindowSeconds || !sample.gap) continue;
        longest = std::max(longest, *sample.gap);
    }
    if (longest == 0) return 0;
    // A longest gap of 20 gives 22 seconds; a gap of 50 would give 52 and is cut to 45.
    return std::min(longest + kPollAllowanceSeconds, kLongestSeconds);
}

LightroomReceiptArrivals::Currency currencyOf(const LightroomReceiptArrivals* arrivals, std::string_view name,
                                              std::string_view written, const platform::Date& now) {
    if (arrivals) return arrivals->currency(name, written, now);
    return LightroomSyncInspector::fresh(written, now) ? LightroomReceiptArrivals::Currency::fresh
                                                       : LightroomReceiptArrivals::Currency::stale;
}

double latestInside(LightroomReceiptArrivals::Currency currency, std::string_view written, const platform::Date& now) {
    double latest = now.secondsSinceReferenceDate();
    if (currency == LightroomReceiptArrivals::Currency::arrived) {
        // The later time wins, so a slow plug-in clock never narrows the limit: at 100, a stamp of
        // 130 allows 132, one of 70 allows 102.
        if (const auto stamp = MailboxText::parseSeconds(written)) latest = std::max(latest, *stamp);
    }
    return latest + LightroomSyncInspector::kFutureToleranceSeconds;
}

}  // namespace selvarin::lightroom
