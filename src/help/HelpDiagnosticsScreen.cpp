/*
 * Drives the refresh of the storage rows and turns the reader's results into display text.
 * Appearing and a change of project both go through start, which keeps a handle to its refresh so
 * that the next start can cancel it; the button's refresh leaves no handle. The view functions
 * read the reader's current rows, loading flag and check time at each call and format them with
 * the two free functions at the end.
 */
#include "help/HelpDiagnosticsScreen.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <utility>

namespace selvarin {

HelpDiagnosticsScreen::HelpDiagnosticsScreen(StorageDiagnosticReader::Services services, Requests requests,
                                             std::function<void(HelpTopic)> openGuide)
    : reader_(std::move(services)), requests_(std::move(requests)), openGuide_(std::move(openGuide)) {}

void HelpDiagnosticsScreen::appeared(const std::optional<platform::Uuid>& project) {
    project_ = project;
    start();
}

void HelpDiagnosticsScreen::projectChanged(const std::optional<platform::Uuid>& project) {
    // Only a real change restarts the check; appeared, in contrast, starts one even for the same
    // project.
    if (project == project_) return;
    project_ = project;
    start();
}

void HelpDiagnosticsScreen::start() {
    if (projectRefresh_) projectRefresh_->cancel();
    projectRefresh_ = reader_.refresh(requests_());
}

void HelpDiagnosticsScreen::refreshPressed() {
    if (!canRefresh()) return;
    // Not tied to the project: a later change of project does not cancel it,
    // though the newer refresh it starts replaces its generation.
    reader_.refresh(requests_());
}

void HelpDiagnosticsScreen::disappeared() { reader_.abandon(); }

std::optional<std::string> HelpDiagnosticsScreen::unconfirmedChoicesLine(const HelpDiagnosticsState& state) {
    if (!state.hasExplicitDecisions) return std::nullopt;
    return kUnconfirmedChoices;
}

std::optional<std::string> HelpDiagnosticsScreen::loadingLine() const {
    if (!reader_.isLoading()) return std::nullopt;
    return kChecking;
}

StorageRowView HelpDiagnosticsScreen::rowView(const StorageDiagnosticRow& row) {
    StorageRowView view;
    view.title = row.title;
    view.path = row.path;
    if (row.freeBytes) view.freeSpace = byteCountText(*row.freeBytes) + kFreeSuffix;
    view.detail = row.detail;
    // An unknown free space never counts as low, and neither does one exactly at the limit.
    const bool low = row.freeBytes && *row.freeBytes < StorageDiagnostics::kLowSpaceBytes;
    view.detailTone = row.readOnly || low ? HelpTextTone::reject : HelpTextTone::secondary;
    return view;
}

std::vector<StorageRowView> HelpDiagnosticsScreen::storageRows() const {
    std::vector<StorageRowView> out;
    for (const StorageDiagnosticRow& row : reader_.rows()) out.push_back(rowView(row));
    return out;
}

std::optional<std::string> HelpDiagnosticsScreen::checkedTimeText() const {
    if (!reader_.checkedAt()) return std::nullopt;
    // Floor rather than a plain cast, which would round times before 1970 towards zero and so into
    // the next second.
    const auto seconds = static_cast<std::time_t>(std::floor(reader_.checkedAt()->secondsSince1970()));
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    return timeOfDayText(local.tm_hour, local.tm_min);
}

std::string byteCountText(std::int64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + " バイト";
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static constexpr int kFractions[] = {0, 1, 2, 2, 2, 2};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // 999,999 bytes is 999.999 KB, which rounds to 1000, so it moves on to 0.999999 MB and ends as
    // "1 MB". The last unit has no successor and stops the loop.
    while (unit + 1 < std::size(kUnits)) {
        const double scale = std::pow(10.0, kFractions[unit]);
        // A value that rounds up to 1,000 of this unit is written in the next.
        if (std::round(value * scale) / scale < 1000.0) break;
        value /= 1000.0;
        ++unit;
    }
    // Halves round up, as a reader expects.
    const double scale = std::pow(10.0, kFractions[unit]);
    // Rounded before printing because to_chars would settle an exact tie by the even digit:
    // 1,250,000 bytes is 1.25 MB and gives 1.3, not 1.2.
    value = std::round(value * scale) / scale;
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, kFractions[unit]);
    std::string number(text, written.ptr);
    // Zeros are dropped only after a decimal point, so "120" KB stays whole while "1.50" becomes
    // "1.5".
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0') number.pop_back();
        if (number.back() == '.') number.pop_back();
    }
    return number + " " + kUnits[unit];
}

std::string timeOfDayText(int hour, int minute) {
    return std::to_string(hour) + ":" + (minute < 10 ? "0" : "") + std::to_string(minute);
}

}  // namespace selvarin
