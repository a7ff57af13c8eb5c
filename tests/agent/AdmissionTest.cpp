// Admission of request files, in its fixed order, and the one answer each gets.
#include "agent/AgentRig.h"
#include "agent/AgentWireClient.h"
#include "platform/JsonTree.h"
#include "platform/UnicodeText.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "support/FaultInjectingFileSystem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::AgentRig;
using testing::AgentWireClient;

// Expected error texts come from the failure itself, so the tables below check which failure was
// chosen and not how it is worded.
std::string message(SelvarinAgentFailure failure) { return failure.message(); }

// A started receiver on an open project that holds a face analysis of two
// photos, so that "analysis" answers when admitted.
class Admission : public ::testing::Test {
protected:
    // The project is opened first, then the report is put in place, and the receiver starts last,
    // on a rig that is already complete.
    Admission() {
        rig.openProject();
        rig.app->report = std::make_unique<testing::FakeFaceReport>();
        // Two assets, so an admitted "analysis" answers with a "total" of 2. AdmissionSteps relies
        // on that number to tell a real result from an empty one.
        rig.app->report->assets_ = {R"({"id":"a"})", R"({"id":"b"})"};
        receiver = rig.startReceiver();
    }

    // Sends `request` under `name` (its id by default) and gives the answer.
    json answer(const json& request, std::string name = {}) {
        // An id has to be present unless a name is given: at() throws when "id" is missing. Tests
        // that send raw bytes go through sendBytes and readResponse instead.
        if (name.empty()) name = request.at("id").get<std::string>() + ".json";
        // The exact bytes sent are kept because "requestDigest" is taken over bytes. Dumping the
        // request again for the comparison would let a difference in spacing or key order pass for
        // a wrong digest.
        lastBytes = client.send(request, name);
        rig.processNow(*receiver, name);
        const auto written = readResponse(name);
        // Throws because a fatal ASSERT returns from a void function, and this one has to return a
        // value. The exception still fails the running test.
        if (!written) throw std::runtime_error("no answer was written");
        return *written;
    }

    // No file gives nullopt, while a file that is not JSON makes parse throw, so a missing answer
    // is not confused with a damaged one.
    std::optional<json> readResponse(const std::string& name) const {
        const fs::path file = rig.linkRoot() / "responses" / name;
        if (!fs::exists(file)) return std::nullopt;
        return json::parse(testing::readFile(file));
    }

    // The order of the members matters. They are initialized from top to bottom and `client` reads
    // `rig.chosen`, so `rig` has to come before it. They are destroyed in reverse, so the fixture
    // lets go of its receiver before the rig goes away.
    AgentRig rig;
    AgentWireClient client{rig.chosen.path()};
    std::shared_ptr<SelvarinAutomationService> receiver;
    std::string lastBytes;
};

// One row of the table. AdmissionSteps applies `edit` to a valid "analysis" envelope, then
// `arrange` to the rig, then asks `fileName` for the name to send under. The last two have
// defaults, so a row about the request's content can end after `error`.
struct AdmissionCase {
    std::string name;
    // `now` is the same value the envelope was built from, so a row can place its times exactly on
    // a limit.
    std::function<void(json& request, double now)> edit;
    std::optional<std::string> error;  // none: admitted and answered
    std::function<void(AgentRig&)> arrange = [](AgentRig&) {};
    // The name is computed after `edit` has run, so a row that changes the id gets a matching file
    // name unless it supplies its own function.
    std::function<std::string(const json&)> fileName = [](const json& r) { return r.at("id").get<std::string>() + ".json"; };
};

// googletest finds this by argument-dependent lookup and prints the row's name. Without it a
// failing row would be shown as a dump of the object's bytes.
void PrintTo(const AdmissionCase& value, std::ostream* out) { *out << value.name; }

class AdmissionSteps : public Admission, public ::testing::WithParamInterface<AdmissionCase> {};

// A row that breaks two rules at once, or that breaks one while another still holds, fixes which
// check comes first. Changing the order of admission therefore changes the expected error of such
// rows.
TEST_P(AdmissionSteps, AdmitOrRefuseInTheirOrder) {
    const AdmissionCase& c = GetParam();
    // The clock is read once. A second reading for the envelope or the edit could differ and move
    // the rows that sit exactly on a limit.
    const double now = rig.wallSeconds();
    json request = client.envelope("analysis", json::object(), now);
    c.edit(request, now);
    // Arranged after the envelope is built, so that the request still describes the open project
    // when `arrange` closes it or marks it as the sample.
    c.arrange(rig);
    const json response = answer(request, c.fileName(request));
    // Checked before the branch, because an admitted request and a refused one both carry the
    // digest of the bytes sent.
    EXPECT_EQ(response.at("requestDigest"), AgentWireClient::digestOf(lastBytes));
    if (!c.error) {
        EXPECT_EQ(response.at("ok"), true) << response.dump();
        EXPECT_EQ(response.at("result").at("total"), 2);
        return;
    }
    EXPECT_EQ(response.at("ok"), false);
    EXPECT_EQ(response.at("error"), *c.error);
    // A refusal must not carry a result beside its error, or a client that looks at "result" first
    // would take it for a success.
    EXPECT_FALSE(response.contains("result"));
}

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdmissionSteps,
    ::testing::Values(
        AdmissionCase{"CreatedTenSecondsAgoFor110Seconds",
                      [](json& r, double now) {
                          // The window runs from now - 10 to now + 100, which is 110 seconds and
                          // below the limit that the next two rows pin down.
                          r["createdAt"] = now - 10;
                          r["expiresAt"] = now + 100;
                      },
                      std::nullopt},
        AdmissionCase{"AWindowOfExactly120Seconds",
                      [](json& r, double now) {
                          // 110 - (-10) = 120 seconds, the longest window that is admitted: the
                          // limit itself is included.
                          r["createdAt"] = now - 10;
                          r["expiresAt"] = now + 110;
                      },
                      std::nullopt},
        AdmissionCase{"AWindowOf121SecondsWhileNowLiesInIt",
                      [](json& r, double now) {
                          // One second more, 111 - (-10) = 121, is refused although the request
                          // has begun and has not expired. The length of the window is a rule of
                          // its own, separate from whether now lies inside it.
                          r["createdAt"] = now - 10;
                          r["expiresAt"] = now + 111;
                      },
                      message(SelvarinAgentFailure::invalid())},
        AdmissionCase{"CreatedFiveSecondsAhead", [](json& r, double now) { r["createdAt"] = now + 5; },
                      std::nullopt},
        AdmissionCase{"CreatedSixSecondsAhead", [](json& r, double now) { r["createdAt"] = now + 6; },
                      message(SelvarinAgentFailure::invalid())},
        AdmissionCase{"CreatedWhenItExpires", [](json& r, double now) { r["createdAt"] = r["expiresAt"]; (void)now; },
                      message(SelvarinAgentFailure::invalid())},
        AdmissionCase{"ExpiringAMomentFromNow",
                      [](json& r, double now) {
                          // A millisecond of validity is enough, so no margin is kept for the time
                          // the work will take.
                          r["createdAt"] = now - 10;
                          r["expiresAt"] = now + 0.001;
                      },
                      std::nullopt},
        AdmissionCase{"ExpiringNow",
                      [](json& r, double now) {
                          // With the row above this fixes the comparison: a request is admitted
                          // while expiresAt > now, and equality already counts as expired. The
                          // failure is "expired" and not "invalid", since the window itself is
                          // well formed.
                          r["createdAt"] = now - 10;
                          r["expiresAt"] = now;
                      },
                      message(SelvarinAgentFailure::expired())},
        AdmissionCase{"AnUnknownMethodThatHasAlsoExpired",
                      [](json& r, double now) {
                          // Two faults in one request. The window from now - 30 to now - 1 is 29
                          // seconds long and so acceptable, which leaves the method and the
                          // expiry. The answer "invalid" shows that the method is checked before
                          // the expiry.
                          r["method"] = "shell";
                          r["createdAt"] = now - 30;
                          r["expiresAt"] = now - 1;
                      },
                      message(SelvarinAgentFailure::invalid())},
        AdmissionCase{"AMethodInAnotherLetterCase", [](json& r, double) { r["method"] = "Analysis"; },
                      message(SelvarinAgentFailure::invalid())},
        AdmissionCase{"VersionTwo", [](json& r, double) { r["version"] = 2; }, message(SelvarinAgentFailure::invalid())},
        AdmissionCase{"FileNamedWithTheLowerCaseId", [](json&, double) {}, message(SelvarinAgentFailure::invalid()),
                      [](AgentRig&) {},
                      [](const json& r) { return lowerCase(r.at("id").get<std::string>()) + ".json"; }},
        AdmissionCase{"FileNamedWithAnotherId", [](json&, double) {}, message(SelvarinAgentFailure::invalid()),
                      [](AgentRig&) {}, [](const json&) { return "0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B.json"; }},
        AdmissionCase{"AnUpperCaseIdWrittenInLowerCaseInside",
                      [](json& r, double) { r["id"] = lowerCase(r.at("id").get<std::string>()); }, std::nullopt,
                      [](AgentRig&) {},
                      [](const json& r) {
                          // Here the id inside is lower case and the file name upper case, and the
                          // request is admitted. In the rows above, a lower-case file name is
                          // refused. So the name is held against the upper-case form of the id,
                          // however the request spells it.
                          std::string id = r.at("id").get<std::string>();
                          std::transform(id.begin(), id.end(), id.begin(),
                                         [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
                          return id + ".json";
                      }},
        AdmissionCase{"ControlMethodFromAnotherSession",
                      [](json& r, double) {
                          // The same foreign session on "analysis" gives "stale" two rows further
                          // down. For a control method it gives "disabled", so the two kinds of
                          // method must not share one session check.
                          r["method"] = "projects";
                          r["session"] = "0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B";
                      },
                      message(SelvarinAgentFailure::disabled())},
        AdmissionCase{"ControlMethodThisBuildDoesNotProvide", [](json& r, double) { r["method"] = "open"; },
                      message(SelvarinAgentFailure::invalid())},
        AdmissionCase{"FromAnotherSession",
                      [](json& r, double) { r["session"] = "0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B"; },
                      message(SelvarinAgentFailure::stale())},
        AdmissionCase{"ForAnotherProject",
                      [](json& r, double) { r["projectID"] = "0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B"; },
                      message(SelvarinAgentFailure::stale())},
        AdmissionCase{"ForAnOlderRevision", [](json& r, double) { r["revision"] = r["revision"].get<int>() - 1; },
                      message(SelvarinAgentFailure::stale())},
        AdmissionCase{"WhileNoProjectIsOpen", [](json&, double) {}, message(SelvarinAgentFailure::disabled()),
                      [](AgentRig& r) { r.closeProject(); }},
        AdmissionCase{"WhileTheSampleIsOpen", [](json&, double) {}, message(SelvarinAgentFailure::disabled()),
                      [](AgentRig& r) { r.app->bundledSample = true; }}),
    [](const ::testing::TestParamInfo<AdmissionCase>& info) { return info.param.name; });

// Two stages of decoding fail here: first a well-formed object that lacks a member, then text that
// is not complete JSON. Both still get an answer under the name of their file.
TEST_F(Admission, AnUndecodableRequestIsAnsweredWithTheDecodersOwnWords) {
    json request = client.envelope("analysis", json::object(), rig.wallSeconds());
    request.erase("arguments");
    const json missing = answer(request);
    EXPECT_EQ(missing.at("ok"), false);
    // The test asks just that the missing member is named, which leaves the rest of the decoder's
    // wording free to change.
    EXPECT_NE(missing.at("error").get<std::string>().find("arguments"), std::string::npos) << missing.dump();

    const std::string name = client.newID() + ".json";
    // sendBytes writes the text as it stands. client.send takes a JSON value, and no JSON value
    // could produce this cut-off text.
    client.sendBytes("{\"version\":", name);
    rig.processNow(*receiver, name);
    const json broken = *readResponse(name);
    EXPECT_EQ(broken.at("ok"), false);
    // The digest is there although nothing could be parsed, so it has to be taken from the raw
    // bytes before decoding starts.
    EXPECT_EQ(broken.at("requestDigest"), AgentWireClient::digestOf("{\"version\":"));
    EXPECT_FALSE(broken.at("error").get<std::string>().empty());
}

// Requests whose refusal quotes bytes that are not UTF-8 (the parser's
// message shows where it stopped): each is answered once, with a refusal in
// UTF-8, so that it is not read again at every poll.
TEST_F(Admission, ARequestRefusedOverBytesThatAreNotUtf8IsAnsweredInUtf8) {
    // The base of the Latin-1 case: substr drops the closing brace so that one more member can be
    // appended. The result is a complete request apart from the single byte \xe9 in its "query".
    const std::string valid = client.envelope("analysis", json::object(), rig.wallSeconds()).dump();
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The kanji is the three bytes e6 bc a2, and its first two alone are a cut-off character. c0
    // af is an overlong form, and ed a0 80 would encode U+D800, a surrogate; UTF-8 forbids both.
    // Together the rows reach the decoder in a key, in a value and between tokens.
    const std::vector<Case> cases = {
        {"aKeyOfOneInvalidByte", "{\"\xff\":1}"},
        {"aKeyOfSeveralInvalidBytes", "{\"\xff\xfe\":1,\"\xc0\xaf\":2}"},
        {"aSyntaxErrorBesideAKanji", "{\"version\":1,\xe6\xbc\xa2}"},
        {"halfAKanjiWhereAValueStands", "{\"version\": \xe6\xbc"},
        {"aLatin1ByteInAQuery", valid.substr(0, valid.size() - 1) + ",\"query\":\"caf\xe9\"}"},
        {"anEncodedSurrogate", "[\"\xed\xa0\x80\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case gives each its own answer file, so an answer left by an earlier
        // case cannot satisfy a later one.
        const std::string name = client.newID() + ".json";
        client.sendBytes(c.bytes, name);
        rig.processNow(*receiver, name);
        const auto response = readResponse(name);
        ASSERT_TRUE(response) << "no answer was written";
        EXPECT_EQ(response->at("ok"), false);
        // Taken over the original bytes, not over a repaired text: replacing bad bytes belongs to
        // the error message alone.
        EXPECT_EQ(response->at("requestDigest"), AgentWireClient::digestOf(c.bytes));
        const std::string error = response->at("error").get<std::string>();
        EXPECT_FALSE(error.empty());
        // escapedUtf8 is used for the failure output because the text printed there would be the
        // very one that is not valid UTF-8.
        EXPECT_TRUE(platform::isValidUtf8(error)) << platform::escapedUtf8(error);
    }
}

// A method's refusal is answered in UTF-8 whatever its text holds: bytes
// that are not UTF-8 are replaced, and a refusal whose answer cannot be
// written at all (here: larger than an answer may be) is answered with the
// fixed refusal instead of being left for the next poll to refuse again.
TEST(AdmissionResults, AMethodsRefusalIsAnsweredWhateverItsText) {
    // `thrown` is the raw text of the exception, `answered` the exact "error" expected for it
    // after repair or replacement.
    struct Case {
        const char* name;
        std::string thrown;
        std::string answered;
    };
    // In the first row e9 and ff each become ef bf bd, the replacement character U+FFFD. In the
    // second the whole kanji stays as it is, and the cut-off pair e6 bc becomes one replacement
    // character, not two. The third text needs no repair, but is too long to be written.
    const std::vector<Case> cases = {
        {"latin1Bytes", "caf\xe9 \xff", "caf\xef\xbf\xbd \xef\xbf\xbd"},
        {"halfAKanji", "\xe6\xbc\xa2\xe6\xbc", "\xe6\xbc\xa2\xef\xbf\xbd"},
        {"tooLargeForAnAnswer", std::string(2100000, 'x'), SelvarinAgentFailure::invalid().message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A rig of its own for each case, so no receipt, answer or family is carried over from the
        // case before.
        AgentRig rig;
        auto family = std::make_shared<testing::RecordingFamily>();
        // The return type is spelled out because the body just throws: it would otherwise be
        // deduced as void and not fit the family's signature. Capturing `c` by reference is sound,
        // as `cases` outlives the rig built in this pass.
        family->answer = [&c](SelvarinAutomationService&, const SelvarinAgentRequest&, AgentApplication&) -> platform::Json {
            throw Error(c.thrown);
        };
        // Installed before the receiver starts, so that "appearance" reaches this family from the
        // first poll.
        rig.families.appearance = family;
        rig.openProject();
        const auto receiver = rig.startReceiver();
        AgentWireClient client(rig.chosen.path());
        const json request = client.envelope("appearance", {{"appearanceMode", "dark"}}, rig.wallSeconds());
        const std::string id = request.at("id").get<std::string>();
        const std::string bytes = client.send(request);
        rig.processNow(*receiver, id + ".json");
        const auto response = client.response(id);
        ASSERT_TRUE(response) << "the request was left unanswered";
        EXPECT_EQ(response->at("ok"), false);
        EXPECT_EQ(response->at("requestDigest"), AgentWireClient::digestOf(bytes));
        EXPECT_EQ(response->at("error"), c.answered);
    }
}

// Files that cannot be read as a request: no digest, and the refusal or the
// system's own description.
TEST_F(Admission, ARequestThatCannotBeReadHasAnEmptyDigest) {
    // Each entry below gets a fresh id as its name, so the name is well formed and the refusal has
    // to come from the kind or the size of the file.
    const fs::path requests = rig.linkRoot() / "requests";
    const std::string folder = client.newID() + ".json";
    fs::create_directory(requests / folder);
    const std::string oversized = client.newID() + ".json";
    // 2097153 is one more than 2 * 1024 * 1024. If the file were read after all, its spaces would
    // fail as JSON and be answered with a digest, which the check below would catch.
    testing::writeFile(requests / oversized, std::string(2097153, ' '));
    const std::string linked = client.newID() + ".json";
    // The target is a readable request outside the mailbox. Following the link would yield a
    // digest of its bytes, so the empty digest shows that the link was not followed.
    testing::writeFile(rig.chosen / "outside.json", client.envelope("analysis", json::object(), rig.wallSeconds()).dump());
    fs::create_symlink(rig.chosen / "outside.json", requests / linked);
    const std::string pipe = client.newID() + ".json";
    // Nobody writes to this pipe. A plain blocking open for reading would wait for a writer, and
    // the test would hang here rather than fail.
    ASSERT_EQ(::mkfifo((requests / pipe).c_str(), 0600), 0);

    for (const std::string& name : {folder, oversized, linked, pipe}) {
        rig.processNow(*receiver, name);
        const auto response = readResponse(name);
        ASSERT_TRUE(response) << name;
        EXPECT_EQ(response->at("ok"), false);
        EXPECT_EQ(response->at("requestDigest"), "");
        EXPECT_EQ(response->at("error"), SelvarinAgentFailure::invalid().message()) << name;
    }

    // Stands for a request that vanishes between being listed and being read. It is answered too,
    // but with another text than the fixed refusal, since here the file system reports the cause.
    const std::string gone = client.newID() + ".json";
    rig.processNow(*receiver, gone);
    const auto missing = readResponse(gone);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->at("requestDigest"), "");
    EXPECT_NE(missing->at("error"), SelvarinAgentFailure::invalid().message());
}

TEST_F(Admission, AnExpiredRequestIsRefusedWithoutTouchingItsReceipt) {
    // Dated 100 seconds back, so the request has already run out when it is sent.
    json request = client.envelope("analysis", json::object(), rig.wallSeconds() - 100);
    const platform::Uuid id = *platform::Uuid::parse(request.at("id").get<std::string>());
    // The path is made from the operation's id and the project's, so this is the place where a
    // receipt of this very request would be looked for.
    const fs::path receipt = receiver->receiptPath(id, rig.app->openProject->projectID);
    fs::create_directories(receipt.parent_path());
    // A completed receipt for the same id is the trap: if receipts were looked up before the
    // expiry, the request would be answered from this file or the file would be rewritten.
    testing::writeFile(receipt, R"({"phase":"completed","request":"{}"})");

    // The clock is moved before `before` is read, so "rejectedAt" has to come from the clock at
    // the refusal and not from a time remembered at start-up.
    rig.setWallSeconds(rig.wallSeconds() + 1.5);
    const double before = rig.wallSeconds();
    const json response = answer(request);
    // The six are ok, error, errorCode, notExecuted, rejectedAt and requestDigest, each checked
    // below. The count keeps a further member from slipping in unnoticed.
    EXPECT_EQ(response.size(), 6u);
    EXPECT_EQ(response.at("ok"), false);
    EXPECT_EQ(response.at("error"), SelvarinAgentFailure::expired().message());
    EXPECT_EQ(response.at("errorCode"), "expired_before_admission");
    // Tells the client that nothing was run, so it may send the work again under a new request
    // without doing it twice.
    EXPECT_EQ(response.at("notExecuted"), true);
    EXPECT_EQ(response.at("rejectedAt").get<double>(), before);
    EXPECT_EQ(response.at("requestDigest"), AgentWireClient::digestOf(lastBytes));
    EXPECT_EQ(testing::readFile(receipt), R"({"phase":"completed","request":"{}"})");
    // No job file is published either: a refusal before admission leaves its answer and no other
    // trace of the operation.
    EXPECT_FALSE(fs::exists(rig.linkRoot() / "jobs" / (id.text() + ".json")));
}

TEST_F(Admission, TheAnswerIsOneCompactSortedObjectWithMode0600) {
    const json request = client.envelope("analysis", {{"limit", 1}}, rig.wallSeconds());
    const json response = answer(request);
    const fs::path file = rig.linkRoot() / "responses" / (request.at("id").get<std::string>() + ".json");
    EXPECT_EQ(testing::modeOf(file), 0600u);
    const std::string text = testing::readFile(file);
    // rfind with position 0 can match at the start alone, so this is a "starts with" check. It
    // fixes the absence of spaces and the sorted keys: ok, requestDigest, result.
    EXPECT_EQ(text.rfind("{\"ok\":true,\"requestDigest\":\"" + AgentWireClient::digestOf(lastBytes) + "\",\"result\":{", 0),
              0u)
        << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The report holds two assets and "limit" is 1, so a single entry shows that the argument
    // reached the method.
    EXPECT_EQ(response.at("result").at("assets").size(), 1u);
}

// A result too large for one answer: the answer says invalid, the receipt the truth.
TEST(AdmissionResults, AResultTooLargeForTheAnswerIsInvalidWhileTheReceiptShowsTheOutcome) {
    AgentRig rig;
    auto family = std::make_shared<testing::RecordingFamily>();
    family->answer = [](SelvarinAutomationService& receiver, const SelvarinAgentRequest& request, AgentApplication&) {
        platform::Json record = receiver.job(request, "completed", platform::Json{{"appearanceMode", "dark"}});
        // Published before the padding is added. The receipt thus stays small and complete, while
        // the record returned for the answer grows past what can be written; in the other order
        // both would be too large.
        receiver.publishJob(request, record);
        record["padding"] = std::string(2100000, 'x');
        return record;
    };
    rig.families.appearance = family;
    rig.openProject();
    const auto receiver = rig.startReceiver();
    AgentWireClient client(rig.chosen.path());
    const json request = client.envelope("appearance", {{"appearanceMode", "dark"}}, rig.wallSeconds());
    const std::string id = request.at("id").get<std::string>();
    client.send(request);
    rig.processNow(*receiver, id + ".json");
    const auto response = client.response(id);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->at("ok"), false);
    EXPECT_EQ(response->at("error"), SelvarinAgentFailure::invalid().message());
    // The client can still learn the outcome from the job file, so "invalid" in the answer must
    // not be read as "did not run".
    EXPECT_EQ(client.jobFile(id)->at("phase"), "completed");
}

// When no answer can be written the request waits for a later poll, and an
// operation that kept a receipt is then answered from it, not run again.
TEST(AdmissionResults, ARequestLeftUnansweredIsServedLaterFromItsReceipt) {
    AgentRig rig;
    testing::FaultInjectingFileSystem faulty(platform::realFileSystem());
    // Put in place before the receiver starts, so that its writes go through the faulty file
    // system.
    rig.files = &faulty;
    auto family = std::make_shared<testing::RecordingFamily>();
    family->answer = [&faulty](SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                               AgentApplication&) {
        const platform::Json record = receiver.job(request, "completed", platform::Json{{"appearanceMode", "dark"}});
        receiver.publishJob(request, record);
        // Comes after publishJob on purpose: the receipt is already in place, and what fails from
        // here on is the rename that would put the answer in place. Earlier, the receipt would be
        // lost as well and the later poll would have nothing to answer from.
        faulty.refuseEvery(testing::FileCall::renameat, ENOSPC);  // the disk fills up
        return record;
    };
    rig.families.appearance = family;
    rig.openProject();
    const auto receiver = rig.startReceiver();
    AgentWireClient client(rig.chosen.path());
    const json request = client.envelope("appearance", {{"appearanceMode", "dark"}}, rig.wallSeconds());
    const std::string id = request.at("id").get<std::string>();
    client.send(request);

    // The poll is driven step by step, because the fault has to be lifted after both attempts to
    // answer have failed and before the next poll.
    rig.loop.advance(SelvarinAutomationService::kPollInterval);
    rig.queue->runAll();      // the poll lists the request
    rig.loop.runUntilIdle();  // admitted: the operation runs and keeps its receipt
    rig.queue->runAll();      // neither the answer nor the error answer can be written
    // Ends the refusals. The request file is still in the mailbox, so the next tick finds it
    // again.
    faulty.refuseEvery(std::nullopt);
    EXPECT_FALSE(client.response(id));
    ASSERT_EQ(family->methods.size(), 1u);

    rig.tick();
    const auto response = client.response(id);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->at("ok"), true);
    EXPECT_EQ(response->at("result").at("phase"), "completed");
    EXPECT_EQ(family->methods.size(), 1u);  // answered from the receipt
    EXPECT_FALSE(receiver->stopped());
}

// A method is handed the arguments it takes and none other: what a request
// carries beyond them is read at its default, whatever it says.
TEST(AdmissionArguments, AMethodIsHandedOnlyTheArgumentsItTakes) {
    AgentRig rig;
    // Collects a copy of the arguments of each call, so that its size also shows how often the
    // family ran.
    std::vector<SelvarinAgentArguments> handed;
    const auto family = std::make_shared<testing::RecordingFamily>();
    family->answer = [&](SelvarinAutomationService&, const SelvarinAgentRequest& request, AgentApplication&) {
        handed.push_back(request.arguments);
        return platform::Json{{"ran", request.method}};
    };
    rig.families.faceCulling = family;
    rig.openProject();
    const auto receiver = rig.startReceiver();
    AgentWireClient client(rig.chosen.path());
    // For "apply" the arguments kept are "proposal" and "includeHolds". The other four hold values
    // unlike their defaults, so one that got through would show in the comparison.
    const json request = client.envelope("apply",
                                         {{"proposal", {{"decisions", json::array()}}},
                                          {"includeHolds", true},
                                          {"offset", 5},
                                          {"query", "IMG"},
                                          {"cullSessionID", "11111111-2222-4333-8444-555555555555"},
                                          {"picksPerGroup", 3}},
                                         rig.wallSeconds());
    client.send(request);
    rig.processNow(*receiver, request.at("id").get<std::string>() + ".json");
    ASSERT_EQ(handed.size(), 1u);

    // Starts from the defaults and sets just the two arguments that are kept. Comparing whole
    // structs also covers fields that the request never mentions.
    SelvarinAgentArguments expected;
    // The proposal is handed on as compact JSON text and not as a tree, so the spacing of this
    // literal matters.
    expected.proposal = R"({"decisions":[]})";
    expected.includeHolds = true;
    EXPECT_EQ(handed[0], expected);
}

}  // namespace
}  // namespace selvarin
