// The overview board's order, stored in the user defaults by its raw text.
// Plain values; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace selvarin {

enum class OverviewSortOrder { chronological, group, filename };

// The user-defaults key of the chosen order.
inline constexpr const char* kOverviewSortOrderKey = "Selvarin.overviewSortOrder";
inline constexpr const char* kOverviewThumbnailSizeKey = "Selvarin.overviewThumbnailSize";
// The board's tile size in points: the slider's range and its reset value.
inline constexpr double kOverviewThumbnailMinimum = 90.0;
inline constexpr double kOverviewThumbnailMaximum = 280.0;
inline constexpr double kOverviewThumbnailDefault = 150.0;

std::string_view rawText(OverviewSortOrder order);
std::optional<OverviewSortOrder> overviewSortOrderFromRawText(std::string_view text);

}  // namespace selvarin
