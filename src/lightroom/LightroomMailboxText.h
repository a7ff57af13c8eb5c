// The text forms shared by the files of the Lightroom mailbox: its file
// names, times as decimal seconds since 2001-01-01 00:00:00 UTC with exactly
// three decimals, whole numbers and percent-encoded texts as the plug-in
// writes them, and the two lines the application writes itself ("current.txt"
// and the control line). Formatting and parsing never depend on the process
// locale. Pure functions; any thread.
#pragma once

#include "platform/Date.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin::lightroom::MailboxText {

// The mailbox below the link folder the user chose.
inline constexpr const char* kMailboxFolder = "Selvarin-Lightroom-Auto";
inline constexpr const char* kMailboxVersionFolder = "v2";

inline constexpr const char* kCurrentFile = "current.txt";
inline constexpr const char* kControlFile = "control.tsv";
inline constexpr const char* kPublisherLockFile = "publisher.lock";
inline constexpr const char* kRuntimeStateFile = "runtime-state.tsv";
inline constexpr const char* kProgressFile = "sync-progress.tsv";
inline constexpr const char* kAcknowledgementFile = "ack.tsv";
inline constexpr const char* kCollectionsFile = "collections-ack.tsv";
inline constexpr const char* kDeliveryFile = "delivery-ack.tsv";
// The two sides' clock lines: each tells how late the other's lines arrive.
inline constexpr const char* kClockFile = "selvarin-clock.tsv";
inline constexpr const char* kPluginClockFile = "lightroom-clock.tsv";

inline constexpr const char* kControlTag = "SELVARIN_AUTO_CONTROL";
inline constexpr const char* kClockTag = "SELVARIN_CLOCK";
inline constexpr const char* kPluginClockTag = "SELVARIN_LIGHTROOM_CLOCK";
inline constexpr const char* kPausedOffer = "paused";

// Seconds since the reference date as C's "%.3f" prints them: "." as the
// decimal point, no grouping, a leading "-" before 2001.
std::string formatSeconds(double secondsSinceReferenceDate);
inline std::string formatTime(const platform::Date& date) { return formatSeconds(date.secondsSinceReferenceDate()); }

// A number read over the whole text as the C library's strtod reads it in the
// C locale: no leading white space or NUL, nothing after the number, and a
// finite value (infinities and not-a-number in any spelling give none).
std::optional<double> parseSeconds(std::string_view text);

// A decimal whole number: an optional "+" or "-" and at least one ASCII digit,
// nothing else; none on overflow of 64 bits. "-0" is 0, "007" is 7.
std::optional<std::int64_t> parseInteger(std::string_view text);

// Undoes percent escapes ("%" and two hexadecimal digits of either case);
// none for a lone or malformed "%" or for bytes that are not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

// Whether two UTF-8 texts are canonically equivalent (equal after composition).
bool canonicallyEqual(std::string_view a, std::string_view b);

// The token's decision file name: the token in upper case and ".tsv".
std::string decisionFileName(const platform::Uuid& token);

// "current.txt": the session, a tab, the token, one LF (74 bytes).
std::string currentLine(const platform::Uuid& session, const platform::Uuid& token);

// The control line: "SELVARIN_AUTO_CONTROL", "1", the session, the time and
// the offered project (or "paused" when none), tab-separated, one LF.
std::string controlLine(const platform::Uuid& session, const platform::Date& now,
                        const std::optional<platform::Uuid>& offeredProject);

// The clock line: "SELVARIN_CLOCK", "1", the session, the time and the least
// lag of the plug-in's receipts here (seconds as formatSeconds writes them,
// "-" when none is known), tab-separated, one LF.
std::string clockLine(const platform::Uuid& session, const platform::Date& now, const std::optional<double>& lag);

// One of the two slots a plug-in from version 13 on writes the receipt `name`
// to, in turn: "ack.tsv" and 1 give "ack.1.tsv".
std::string slotName(std::string_view name, int slot);

}  // namespace selvarin::lightroom::MailboxText
