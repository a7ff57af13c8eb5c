/*
 * Formats an organization plan as text and passes the user's choice on to the keep-copy controls.
 * The plan stays in the controls' state and is read again on each call, so a plan dropped
 * elsewhere is gone here too. The text functions are static and depend only on the plan or number
 * given.
 */
#include "workspace/sheets/OrganizationSheetModel.h"

#include "store/links/KeepCopyControls.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace selvarin {

std::string OrganizationSheetModel::byteCountText(std::int64_t bytes) {
    if (bytes <= 0) return "0 KB";
    if (bytes < 1000) return std::to_string(bytes) + " バイト";
    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr std::array<Unit, 5> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}}};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // A value that rounds to 1000 of a unit is shown as 1 of the next.
    for (;;) {
        const double scale = std::pow(10.0, units[unit].decimals);
        const double rounded = std::round(value * scale) / scale;
        // The last unit accepts a number of 1000 or more, which also keeps the index inside the
        // table.
        if (rounded < 1000.0 || unit + 1 == units.size()) {
            value = rounded;
            break;
        }
        // Divides the unrounded value: 999,950 bytes are 999.95 KB, which rounds to 1000, so the
        // next pass rounds 0.99995 MB to 1.0 and the result is "1 MB".
        value /= 1000.0;
        ++unit;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", units[unit].decimals, value);
    std::string number(text);
    // Without a decimal point the zeros are significant: "100" must not become "1".
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0') number.pop_back();
        if (number.back() == '.') number.pop_back();
    }
    return number + " " + units[unit].name;
}

std::string OrganizationSheetModel::summary(const OrganizationPlan& plan) {
    return "移動対象 " + std::to_string(plan.moves.size()) + "件・" + byteCountText(plan.totalBytes);
}

std::string OrganizationSheetModel::moveList(const OrganizationPlan& plan) {
    std::string text;
    for (const OrganizationMove& move : plan.moves) {
        if (!text.empty()) text += '\n';
        text += move.sourceRelativePath + kMoveSeparator + move.destinationRelativePath;
    }
    return text;
}

OrganizationSheetModel::OrganizationSheetModel(KeepCopyControls& output) : output_(output) {}

std::optional<OrganizationPlan> OrganizationSheetModel::plan() const { return output_.state().organizationPlan; }

void OrganizationSheetModel::cancel() {
    if (output_.state().organizationPlan) output_.clearOrganizationPlan();
}

void OrganizationSheetModel::confirm() { output_.executeOrganization(); }

}  // namespace selvarin
