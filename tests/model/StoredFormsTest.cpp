// The StoredForm suite's checks; the cases come from the records' test files.
#include "model/StoredForms.h"

#include "platform/JsonTree.h"

#include <optional>

namespace selvarin::test {

using platform::Json;

// The edit changes the parsed tree in place. The result is always compact, so it can differ from
// the input in layout even when the edit does nothing.
std::string edited(std::string_view bytes, const std::function<void(Json&)>& edit) {
    Json tree = platform::parseJson(bytes);
    edit(tree);
    return platform::writeJson(tree, platform::JsonWriteOptions::compactRecord());
}

namespace {

// Where reading `tree` fails: none when it reads.
std::optional<std::string> failureAt(const StoredFormCase& c, const Json& tree) {
    // Calls c.rewrite, so the caller must first make sure that the form can be read; the tests
    // below return early when it cannot.
    return readFailure(c.rewrite, platform::writeJson(tree, platform::JsonWriteOptions::compactRecord()));
}

// A value of a kind no reader of `value`'s kind accepts.
Json otherKind(const Json& value) {
    // A number or boolean is replaced by its likeness in text, so a reader that quietly converts
    // strings is caught too. Objects and null fall through to the array.
    if (value.is_string()) return 7;
    if (value.is_number()) return "7";
    if (value.is_boolean()) return "true";
    if (value.is_array()) return Json::object();
    return Json::array();
}

// Compares text and not trees, so key order, spacing and escaping all count as part of the stored
// form.
TEST_P(StoredForm, WritesTheBytesWrittenBefore) {
    const StoredFormCase& c = GetParam();
    const std::string now = c.write();
    EXPECT_EQ(now, c.written) << "now written:\n" << now;
}

TEST_P(StoredForm, ReadsThemBackAsTheRecord) {
    const StoredFormCase& c = GetParam();
    if (!c.rewrite) return;  // a form that is only written
    // Comparing rewritten bytes works for a record without ==; the check after it adds equality
    // where the type offers it.
    EXPECT_EQ(c.rewrite(c.written), c.written);
    if (c.readsAsRecord) EXPECT_TRUE(c.readsAsRecord(c.written));
}

TEST_P(StoredForm, ReadsEachKeyAsBefore) {
    const StoredFormCase& c = GetParam();
    if (!c.rewrite) return;
    const Json written = platform::parseJson(c.written);
    ASSERT_TRUE(written.is_object());
    // The loop below visits only keys found in the written text, so a required key missing from
    // the sample would otherwise go untested.
    for (const auto& key : c.requiredKeys) EXPECT_TRUE(written.contains(key)) << key << " is always written";

    for (auto it = written.begin(); it != written.end(); ++it) {
        const std::string& key = it.key();
        const bool required = c.requiredKeys.contains(key);
        // The expected path is the bare key. For a required key "id" it is "id"; for an optional
        // one it is nullopt, meaning that the reading succeeds.
        const std::optional<std::string> failsThere = required ? std::optional(key) : std::nullopt;

        Json missing = written;
        missing.erase(key);
        EXPECT_EQ(failureAt(c, missing), failsThere) << key << " missing";

        Json null = written;
        null[key] = nullptr;
        EXPECT_EQ(failureAt(c, null), failsThere) << key << " null";

        Json wrong = written;
        wrong[key] = otherKind(it.value());
        // Even an optional key must fail here: a value of the wrong kind is an error and is not
        // treated as absent.
        EXPECT_EQ(failureAt(c, wrong), std::optional(key)) << key << " = " << wrong[key].dump();
    }

    Json unknown = written;
    unknown["zzNotAKeyOfTheRecord"] = Json::object({{"a", 1}});
    // Getting the original bytes back shows that the unknown key is dropped on reading and not
    // carried into the next write.
    EXPECT_EQ(c.rewrite(platform::writeJson(unknown, platform::JsonWriteOptions::compactRecord())), c.written);
}

}  // namespace
}  // namespace selvarin::test
