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

}  // namespace selvarin::platform
