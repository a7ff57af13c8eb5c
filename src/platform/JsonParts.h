// Writing a document from parts rendered earlier, for a record written again
// and again with most of it unchanged. Defined with the JSON writer, whose
// text it reproduces exactly. Thread-safe: no state.
#pragma once

#include "platform/Json.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::platform {

// For a document written again and again with most of it unchanged (a journal
// saved at every step of a run), its large parts can be rendered once: the
// text of a value as a member of the top-level object, of an element of such
// a member array, and of that array from its elements' texts. The document is
// then written with those texts in place of the values of its top-level keys
// named in `members` (each key must be in `object`; its value there is not
// read; the texts must outlive the call). With texts rendered by the same
// options, the result is byte for byte what writeJson gives for the whole
// document. Throws JsonEncodingError.
using JsonMemberTexts = std::map<std::string, std::string_view, std::less<>>;
std::string writeJsonMember(const Json& value, const JsonWriteOptions& options);
std::string writeJsonMemberElement(const Json& element, const JsonWriteOptions& options);
std::string writeJsonMemberArray(const std::vector<std::string>& elements, const JsonWriteOptions& options);
std::string writeJsonWithMembers(const Json& object, const JsonWriteOptions& options, const JsonMemberTexts& members);

// The same parts at any depth, for a large list nested further down: the text
// of a value that stands `depth` levels below the top (a member of the
// top-level object is at depth 1, an element of its array at depth 2), and of
// an array at `depth` from its elements' texts rendered at `depth` + 1.
std::string writeJsonNested(const Json& value, int depth, const JsonWriteOptions& options);
std::string writeJsonArrayNested(const std::vector<std::string>& elements, int depth, const JsonWriteOptions& options);

// The size of the pretty text of a value standing `depth` levels below the
// top, read from its compact text (as writeJson writes it with the same
// options but `pretty`) without building the value: its bytes and its line
// breaks. For a bound on the pretty form of a record held encoded compact.
struct JsonTextSize {
    std::size_t bytes = 0;
    std::size_t breaks = 0;
    friend bool operator==(const JsonTextSize&, const JsonTextSize&) = default;
};
JsonTextSize prettySizeOfCompact(std::string_view compact, int depth);
// How many containers stand open at byte `at` of a compact text (an empty
// "[]" or "{}" before it counts as none): the depth of a value placed there.
std::size_t compactLevelAt(std::string_view compact, std::size_t at);
// The size of the pretty text of an array standing `depth` levels below the
// top whose elements' own pretty texts (each at the top) take `elements`.
JsonTextSize prettySizeOfArray(const std::vector<JsonTextSize>& elements, int depth);

}  // namespace selvarin::platform
