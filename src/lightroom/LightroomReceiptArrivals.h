// When this computer saw the plug-in's receipts arrive. Lightroom Classic
// runs on another computer as a rule, whose clock may differ from this one's,
// and a sync tool may carry its receipts here late, in place, or not at all
// for a moment. So a receipt is not judged by its time stamp alone: it is
// current while its stamp is fresh by this computer's clock (the clocks
// agree and it came at once: the limits of the receipts stay as they are),
// or for 15 seconds after this computer saw it arrive with a stamp newer than
// the one before (the plug-in keeps writing it, whatever its clock says, and
// however late the transport). An arrival counts as at most one poll old, so
// where the clocks agree the limit stays 15 seconds from the time written.
// Where the arrivals themselves come further apart (a sync tool that carries
// the folder every so often), a receipt counts until the next one is due:
// for the longest gap between two arrivals of the last minute and one poll,
// up to 45 seconds (a gap of a minute or more tells of no rhythm). The first
// stamp seen of a receipt proves nothing by itself unless it is fresh by
// this clock (a file left by a plug-in that stopped long ago): otherwise it
// counts only from the next one's arrival. A plug-in that stops writing
// therefore falls back 15 seconds (at most 45) after its last receipt
// arrived here.
//
// The record also keeps, for each receipt, the newest version that arrived:
// a receipt missing or unreadable at a read (a sync tool removing it for a
// moment, or writing it in place) or an older version arriving after a newer
// one (out of order) leaves the newest standing, judged by its own arrival,
// so a receipt late for less than the freshness limit is late, not gone. A
// progress line that went while the acknowledgement was written again (the
// plug-in removes it when a hand-over fails) stands no longer.
//
// Each arrival tells how old the receipt was when it arrived here by the two
// clocks (its lag: the transport's delay minus Lightroom's clock's lead); the
// least lag of the last minute is this side's measure, which the clock line
// hands to the plug-in, and the plug-in's clock line hands back its measure
// of the control lines. Lightroom's clock minus this computer's lies between
// minus this side's lag and the plug-in's lag, whatever the delays.
//
// A plain value owned by one thread (the store's main thread, or a test).
#pragma once

#include "lightroom/LightroomSyncReceipts.h"
#include "platform/Date.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin::lightroom {

class LightroomReceiptArrivals {
public:
    // Seconds an arrival counts as old at most (one poll).
    static constexpr double kPollAllowanceSeconds = 2;
    // Seconds of arrivals whose least lag is the measure.
    static constexpr double kWindowSeconds = 60;
    // A stamp this many seconds behind the newest one seen is a clock set
    // back: the receipt starts anew.
    static constexpr double kSetBackSeconds = 60;
    // The longest a receipt counts after its arrival, however far apart the
    // arrivals come.
    static constexpr double kLongestSeconds = 45;

    // How a receipt's time stamp stands: stale, fresh by this clock, or
    // current by its arrival here only.
    enum class Currency { stale, fresh, arrived };

    // Takes in the receipts of one read made at `readAt` and returns the
    // receipts to judge: the application's own files as read, and for each
    // of the plug-in's receipts the newest version that arrived (see the top
    // of this file).
    LightroomSyncReceipts record(const LightroomSyncReceipts& read, const platform::Date& readAt);

    // Forgets every arrival (the receipts of earlier reads no longer count).
    void reset();

    // How the receipt `name` whose time field reads `written` stands at `now`.
    Currency currency(std::string_view name, std::string_view written, const platform::Date& now) const;

    // The least lag of the arrivals of the last minute before `now`, or none.
    std::optional<double> lag(const platform::Date& now) const;

    // How long after its arrival a receipt counts at `now` where arrivals
    // come far apart: the longest gap between two arrivals of the last
    // minute and one poll, up to 45 seconds (0 without two such arrivals).
    // The freshness limit of 15 seconds counts besides.
    double limit(const platform::Date& now) const;

private:
    struct Arrival {
        std::string bytes;
        std::string written;  // the time field as written
        double stamp = 0;
        platform::Date seenAt;
        double lag = 0;
        bool moved = false;  // it replaced an older stamp, or came first and fresh
    };
    struct Sample {
        platform::Date at;
        double lag = 0;
        std::optional<double> gap;  // since the arrival before, when less than a minute
    };

    std::map<std::string, Arrival, std::less<>> arrivals_;
    std::deque<Sample> samples_;
};

// The currency of a receipt's time field with the arrivals, or by its
// stamp alone when there are none.
LightroomReceiptArrivals::Currency currencyOf(const LightroomReceiptArrivals* arrivals, std::string_view name,
                                              std::string_view written, const platform::Date& now);

// The latest time a time stamped inside a receipt of that currency may
// carry: 2 seconds after now, or for a receipt current by its arrival only,
// 2 seconds after the receipt's own time written (the plug-in's clock).
double latestInside(LightroomReceiptArrivals::Currency currency, std::string_view written, const platform::Date& now);

}  // namespace selvarin::lightroom
