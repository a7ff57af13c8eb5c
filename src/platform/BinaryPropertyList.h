// The binary property list ("bplist00", format 1.0) of a preference value, as
// the state backup carries each preference: booleans, integers, doubles,
// strings, raw bytes, arrays and dictionaries with string keys. The encoder
// writes one object per value (no sharing), references and offsets in the
// fewest bytes that hold them; the decoder reads any well-formed list of
// those kinds, shared objects included. Pure functions: any thread.
#pragma once

#include "platform/Error.h"
#include "platform/PreferenceValue.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace selvarin::platform {

// Bytes that are not a binary property list, or one holding a kind of object a
// preference cannot be (a date, a set, a UID, null), or a reference cycle.
class PropertyListError : public Error {
public:
    using Error::Error;
};

// The bytes of `value` as a binary property list. Throws PropertyListError for
// a string that is not UTF-8.
std::string encodeBinaryPropertyList(const PreferenceValue& value);

// The value in `bytes`. Integers of up to 8 bytes are read as signed 64-bit
// values (as they are written); a 16-byte integer must fit in one. Strings
// become UTF-8. Decoding stops with PropertyListError once it has made more
// than kMaxDecodedObjects objects or kMaxDecodedBytes bytes of strings and
// data, so that a small list sharing one object many times cannot grow
// without bound.
PreferenceValue decodeBinaryPropertyList(std::string_view bytes);

inline constexpr std::size_t kMaxDecodedObjects = 1048576;
inline constexpr std::size_t kMaxDecodedBytes = 67108864;  // 64 MiB

}  // namespace selvarin::platform
