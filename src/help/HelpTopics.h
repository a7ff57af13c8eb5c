// The ten help topics as the guides know them: each topic's identifier (its
// raw value, which names its guide file and the links between guides) and the
// Japanese title of the help centre's topic list, in the list's order. Pure;
// any thread.
#pragma once

#include "model/HelpTopic.h"
#include "model/RawTextEnum.h"

#include <optional>
#include <string_view>

namespace selvarin {

template <>
struct RawTextEnum<HelpTopic> {
    static constexpr std::array<std::pair<HelpTopic, std::string_view>, 10> cases{{
        {HelpTopic::release, "APP-AND-UPDATES"},
        {HelpTopic::installation, "INSTALL-AND-UPDATE"},
        {HelpTopic::grouping, "AI-GROUPING"},
        {HelpTopic::start, "FIRST-STEPS"},
        {HelpTopic::recovery, "SAVE-AND-RECOVERY"},
        {HelpTopic::support, "SUPPORT"},
        {HelpTopic::compatibility, "COMPATIBILITY"},
        {HelpTopic::privacy, "PRIVACY"},
        {HelpTopic::dependencies, "DEPENDENCIES-AND-LICENSES"},
        {HelpTopic::updates, "RELEASE-NOTES"},
    }};
};

// Every topic in the order of the topic list, which is also the order links are matched in.
inline constexpr auto kHelpTopics = allCases<HelpTopic>();

// "FIRST-STEPS" for `start`: the guide's file is this and ".md".
constexpr std::string_view helpTopicIdentifier(HelpTopic topic) { return rawValue(topic); }

// Exactly one of the ten identifiers (letter case included); none for any other text.
constexpr std::optional<HelpTopic> helpTopicFromIdentifier(std::string_view identifier) {
    return fromRawValue<HelpTopic>(identifier);
}

// The title shown in the topic list ("はじめての方へ" for `start`).
std::string_view helpTopicTitle(HelpTopic topic);

}  // namespace selvarin
