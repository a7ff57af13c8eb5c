// The stored form of a record checked against the text its coder wrote
// before: the record writes those very bytes, they read back as the record,
// and reading treats each top-level key as it did (a required key missing or
// null fails at that key, a value of another type fails at that key, an
// unknown key changes nothing). Each test file builds its records' cases and
// instantiates the StoredForm suite (tests/model/StoredFormsTest.cpp) with them.
#pragma once

#include "model/RecordCoding.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvarin::test {

struct StoredFormCase {
    std::string name;     // the case's test name: letters, digits and underscores
    std::string written;  // the bytes the coder wrote before
    std::function<std::string()> write;  // the bytes the record writes now
    // Reads `bytes` and writes what it read; throws JsonDecodeError. Empty for
    // a form that is only written.
    std::function<std::string(std::string_view)> rewrite;
    // Reading `bytes` gives the record itself. Empty for a record without ==.
    std::function<bool(std::string_view)> readsAsRecord;
    std::set<std::string> requiredKeys;  // the top-level keys whose absence fails
};

inline void PrintTo(const StoredFormCase& c, std::ostream* os) { *os << c.name; }

// How one record is written to bytes and read from them.
template <class T>
struct Coder {
    std::function<std::string(const T&)> write;
    std::function<T(std::string_view)> read;  // empty: the form is only written
};

// The record's own toJson/fromJson, with the file's options and dates.
template <class T>
Coder<T> recordCoder(platform::JsonWriteOptions options = platform::JsonWriteOptions::compactRecord(),
                     platform::JsonCoding coding = platform::JsonCoding::iso8601()) {
    return {[=](const T& record) { return encodeRecord(record, options, coding); },
            [=](std::string_view bytes) { return decodeRecord<T>(bytes, coding); }};
}

// A record with a `toJson()` of its own (it holds no dates), written with
// `options` and read with `coding`.
template <class T>
Coder<T> plainRecordCoder(platform::JsonWriteOptions options = platform::JsonWriteOptions::platformDefault(),
                          platform::JsonCoding coding = {}) {
    return {[=](const T& record) { return platform::writeJson(record.toJson(), options); },
            [=](std::string_view bytes) { return decodeRecord<T>(bytes, coding); }};
}

template <class T>
StoredFormCase storedForm(std::string name, T record, Coder<T> coder, std::string written,
                          std::set<std::string> requiredKeys = {}) {
    const auto kept = std::make_shared<const T>(std::move(record));
    StoredFormCase c;
    c.name = std::move(name);
    c.written = std::move(written);
    c.requiredKeys = std::move(requiredKeys);
    c.write = [kept, coder] { return coder.write(*kept); };
    if (coder.read) {
        c.rewrite = [coder](std::string_view bytes) { return coder.write(coder.read(bytes)); };
        if constexpr (std::equality_comparable<T>)
            c.readsAsRecord = [kept, coder](std::string_view bytes) { return coder.read(bytes) == *kept; };
    }
    return c;
}

// The fixed time of sample records: 2024-05-01T09:30:15Z, whole seconds.
inline constexpr platform::Date kMay1 = platform::Date::fromSecondsSince1970(1714555815);

// A fixed id for sample records: "0000000N-0000-4000-8000-00000000000N".
inline platform::Uuid fixedId(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-0000-4000-8000-%012X", n, n);
    return *platform::Uuid::parse(text);
}

// Where reading `bytes` with `read` fails (the key path of its
// JsonDecodeError); none when it reads. For the rules below the top level.
template <class Read>
std::optional<std::string> readFailure(const Read& read, std::string_view bytes) {
    try {
        read(bytes);
        return std::nullopt;
    } catch (const platform::JsonDecodeError& error) {
        return error.path();
    }
}

// `bytes` with `edit` applied to their tree, written compact.
std::string edited(std::string_view bytes, const std::function<void(platform::Json&)>& edit);

// A nested value of a stored form and where reading it fails ("" for none).
struct NestedValueCase {
    const char* name;
    std::string bytes;
    const char* failsAt;
};

class StoredForm : public ::testing::TestWithParam<StoredFormCase> {};

inline std::string storedFormName(const ::testing::TestParamInfo<StoredFormCase>& info) { return info.param.name; }

}  // namespace selvarin::test
