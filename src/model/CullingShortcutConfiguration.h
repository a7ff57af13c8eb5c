// The single letter keys that take the four culling decisions in the
// workspace, one list per action. Belongs to the user, not to a project; stored
// as JSON in the preference "Selvarin.cullingShortcuts". Main thread only.
#pragma once

#include "model/RawTextEnum.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

// The raw value is also the command token a matched key sends.
enum class CullingShortcutAction { pick, reject, hold, unreviewed };
template <>
struct RawTextEnum<CullingShortcutAction> {
    static constexpr std::array<std::pair<CullingShortcutAction, std::string_view>, 4> cases{{
        {CullingShortcutAction::pick, "pick"},
        {CullingShortcutAction::reject, "reject"},
        {CullingShortcutAction::hold, "hold"},
        {CullingShortcutAction::unreviewed, "unreviewed"},
    }};
};

struct CullingShortcutConfiguration {
    std::vector<std::string> pick{"p", "z"};
    std::vector<std::string> reject{"x"};
    std::vector<std::string> hold{"h"};
    std::vector<std::string> unreviewed{"u"};

    static constexpr const char* kPreferenceKey = "Selvarin.cullingShortcuts";

    // The distinct lower-case ASCII letters of what the user typed, sorted; none
    // unless every piece between separators (white space , / ; 、 ，) is exactly
    // one ASCII letter and there is at least one piece.
    static std::optional<std::vector<std::string>> validatedKeys(std::string_view typed);

    // The first action, in the order pick, reject, hold, unreviewed, whose list
    // holds the lower-cased key exactly as stored.
    std::optional<CullingShortcutAction> action(std::string_view key) const;

    // Gives exactly these keys (lower-cased, distinct, sorted) to the action,
    // taking them from every list; the action's previous keys are dropped.
    void set(const std::vector<std::string>& keys, CullingShortcutAction action);

    const std::vector<std::string>& keys(CullingShortcutAction action) const;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    // All four keys are required; values are taken as they are.
    static CullingShortcutConfiguration fromJson(const platform::JsonReader& reader);
    // The preference as the store reads it: the default configuration when the
    // bytes are missing or do not decode.
    static CullingShortcutConfiguration fromPreference(const std::optional<std::string>& bytes);

    friend bool operator==(const CullingShortcutConfiguration&, const CullingShortcutConfiguration&) = default;

private:
    std::vector<std::string>& list(CullingShortcutAction action);
};

}  // namespace selvarin
