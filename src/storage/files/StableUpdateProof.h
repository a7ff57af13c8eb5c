// Digests of the JSON form of a project's records that do not change when the
// same content is encoded with its UUID-keyed maps and UUID sets in another
// order. Pure functions on JSON values: any thread.
#pragma once

#include "platform/Json.h"

#include <string>
#include <string_view>

namespace selvarin::StableUpdateProof {

// What a value is, which decides how its special keys are brought into one form.
enum class Role { project, settings, companion, undoEntry, workflow, inspectionSession, inspectionBatch, plain };

// The component `name` of a saved snapshot ("project", "v12", "extensionRecord",
// …) in canonical form; with `omitPreparation`, the "preparation" key of "v12"
// is left out. Throws SelvarinAgentFailure::save for malformed maps and sets.
platform::Json component(platform::Json object, std::string_view name, bool omitPreparation);

// `value` with every UUID-keyed map turned into an object keyed by upper-case
// UUID text and every UUID set into a sorted array of upper-case texts, by
// role. Throws SelvarinAgentFailure::save for a map that is not an array of
// even length, a key that is not UUID text, a repeated UUID, or a set that is
// not an array of distinct UUID texts.
platform::Json normalized(const platform::Json& value, Role role);

// The lower-case hex SHA-256 of the compact sorted-key JSON of `object`
// (slashes escaped). Throws the writer's JsonEncodingError.
std::string digest(const platform::Json& object);

}  // namespace selvarin::StableUpdateProof
