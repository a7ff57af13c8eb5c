/*
 * Brings a JSON tree into one comparable form and hashes it, so that trees differing just in the
 * order of certain identifier collections, or in the spelling of those identifiers, give the same
 * digest. component() picks the starting role and normalized() walks down, asking ruleFor() at
 * each object key how to treat the value. digest() does not normalize, so a tree has to go through
 * one of the other two first for this to hold.
 */
#include "storage/files/StableUpdateProof.h"

#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "platform/Sha256.h"
#include "platform/Uuid.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace selvarin::StableUpdateProof {
namespace {

using platform::Json;

enum class Treatment { child, uuidMap, uuidSet, plain };

struct KeyRule {
    Treatment treatment = Treatment::plain;
    Role childRole = Role::plain;
};

KeyRule ruleFor(Role role, const std::string& key) {
    switch (role) {
    case Role::project:
        if (key == "settings") return {Treatment::child, Role::settings};
        break;
    case Role::settings:
        if (key == "displayRotationSteps" || key == "groupDisplayExposures") return {Treatment::uuidMap};
        break;
    case Role::companion:
        if (key == "focusWorkflow") return {Treatment::child, Role::workflow};
        // The histories are given the role of a single entry: normalized() hands an array's role
        // on to its elements, so each entry object is matched against the undoEntry keys.
        if (key == "undoHistory" || key == "redoHistory") return {Treatment::child, Role::undoEntry};
        break;
    case Role::undoEntry:
        if (key == "beforeSettings" || key == "afterSettings") return {Treatment::child, Role::settings};
        if (key == "beforeWorkflow" || key == "afterWorkflow") return {Treatment::child, Role::workflow};
        break;
    case Role::workflow:
        if (key == "records" || key == "positions") return {Treatment::uuidMap};
        if (key == "inspectionSession") return {Treatment::child, Role::inspectionSession};
        break;
    case Role::inspectionSession:
        if (key == "batches") return {Treatment::child, Role::inspectionBatch};
        break;
    case Role::inspectionBatch:
        if (key == "draftReject") return {Treatment::uuidSet};
        break;
    case Role::plain:
        break;
    }
    return {};
}

std::string canonicalUuid(const Json& value) {
    if (!value.is_string()) throw SelvarinAgentFailure::save();
    // Parsing and printing again gives one text for each spelling of an identifier that the parser
    // accepts, which the duplicate tests and the sort below depend on.
    const std::optional<platform::Uuid> id = platform::Uuid::parse(value.get_ref<const std::string&>());
    if (!id) throw SelvarinAgentFailure::save();
    return id->text();
}

// The array alternates keys and values: [A, 1, B, 2] becomes {A: 1, B: 2}, so the order of the
// pairs no longer counts. An odd length or a repeated key throws instead of losing a value. Values
// are walked as plain, so no key inside them gets special treatment.
Json uuidMap(const Json& value) {
    if (!value.is_array() || value.size() % 2 != 0) throw SelvarinAgentFailure::save();
    Json out = Json::object();
    for (std::size_t i = 0; i < value.size(); i += 2) {
        std::string key = canonicalUuid(value[i]);
        if (out.contains(key)) throw SelvarinAgentFailure::save();
        out[key] = normalized(value[i + 1], Role::plain);
    }
    return out;
}

Json uuidSet(const Json& value) {
    if (!value.is_array()) throw SelvarinAgentFailure::save();
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& element : value) texts.push_back(canonicalUuid(element));
    // Sorting removes the order and puts equal texts side by side, which adjacent_find needs: B,
    // A, B becomes A, B, B and throws.
    std::sort(texts.begin(), texts.end());
    if (std::adjacent_find(texts.begin(), texts.end()) != texts.end()) throw SelvarinAgentFailure::save();
    Json out = Json::array();
    for (auto& text : texts) out.push_back(std::move(text));
    return out;
}

}  // namespace

Json normalized(const Json& value, Role role) {
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            const KeyRule rule = ruleFor(role, it.key());
            switch (rule.treatment) {
            case Treatment::child:
                out[it.key()] = normalized(it.value(), rule.childRole);
                break;
            case Treatment::uuidMap:
                out[it.key()] = uuidMap(it.value());
                break;
            case Treatment::uuidSet:
                out[it.key()] = uuidSet(it.value());
                break;
            case Treatment::plain:
                out[it.key()] = normalized(it.value(), Role::plain);
                break;
            }
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        // Element order is kept here, so a reordered ordinary array still changes the digest.
        for (const auto& element : value) out.push_back(normalized(element, role));
        return out;
    }
    return value;
}

Json component(Json object, std::string_view name, bool omitPreparation) {
    // The object is a by-value parameter, so the erase does not reach the caller's tree. For other
    // names the flag has no effect.
    if (name == "v12" && omitPreparation && object.is_object()) object.erase("preparation");
    const Role role = name == "project" ? Role::project : name == "v12" ? Role::companion : Role::plain;
    return normalized(object, role);
}

std::string digest(const Json& object) {
    return platform::sha256Hex(platform::writeJson(object, platform::JsonWriteOptions::platformDefault()));
}

}  // namespace selvarin::StableUpdateProof
