// The topics of the help window, in order, and the titles the menus name.
// A plain value.
#pragma once

namespace selvarin {

enum class HelpTopic { release, installation, grouping, start, recovery, support, compatibility, privacy, dependencies, updates };

}  // namespace selvarin
