// The exported culling package's tool server over raw standard input and
// output, as a careless or hostile host may drive it: lines that are not
// JSON-RPC messages (not UTF-8, not JSON, NaN, too large, nested too deeply),
// messages of the wrong shape, a ping while a call waits for the application,
// a call the host cancels, an id used twice. Each case writes its lines, then
// a last ping, closes the input and reads everything the server wrote until it
// ends: the server answers each case as the protocol says and lives on to
// answer the ping. The link's receiver runs but is never served, so a call
// that reaches the application waits for it.
#include "agent/AgentRig.h"
#include "agent/SelvarinAgentRequest.h"
#include "agent/ToolServerHost.h"
#include "platform/JsonReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace selvarin {
namespace {

using json = nlohmann::json;
using Answers = std::vector<json>;

constexpr const char* kOperation = "11111111-2222-4333-8444-555555555555";

// Writes `input` to the child while reading what it writes, until it ends.
std::string converse(testing::ChildProcess& child, const std::string& input) {
    ::fcntl(child.input(), F_SETFL, ::fcntl(child.input(), F_GETFL) | O_NONBLOCK);
    std::string output;
    std::size_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);  // a hang guard
    for (;;) {
        if (written == input.size() && child.input() >= 0) child.closeInput();
        pollfd waits[2] = {{child.output(), POLLIN, 0}, {child.input(), POLLOUT, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("the server did not end; it wrote: " + output.substr(0, 2000));
        if (::poll(waits, child.input() >= 0 ? 2 : 1, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll");
        }
        if (child.input() >= 0 && (waits[1].revents & (POLLOUT | POLLERR))) {
            const ssize_t sent = ::write(child.input(), input.data() + written, input.size() - written);
            if (sent > 0) written += static_cast<std::size_t>(sent);
            else if (sent < 0 && errno != EAGAIN) throw std::runtime_error("the server stopped reading");
        }
        if (waits[0].revents & (POLLIN | POLLHUP)) {
            char chunk[65536];
            const ssize_t got = ::read(child.output(), chunk, sizeof chunk);
            if (got == 0) return output;
            if (got > 0) output.append(chunk, static_cast<std::size_t>(got));
        }
    }
}

json message(const json& id, const std::string& method, const json& params = nullptr) {
    json out{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.is_null()) out["params"] = params;
    return out;
}
std::string call(const json& id, const std::string& tool, const json& arguments) {
    return message(id, "tools/call", {{"name", tool}, {"arguments", arguments}}).dump();
}
std::string cancellation(const json& id) {
    return json{{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", id}}}}.dump();
}
// A call that reaches the application and waits for its answer.
std::string waitingCall(const json& id) { return call(id, "job", {{"targetOperationID", kOperation}}); }

// The answers to `id` among `answers`.
Answers answersTo(const Answers& answers, const json& id) {
    Answers out;
    for (const json& answer : answers)
        if (answer.is_object() && answer.contains("id") && answer.at("id") == id) out.push_back(answer);
    return out;
}
int errorCode(const json& answer) { return answer.at("error").at("code").get<int>(); }

struct ProtocolCase {
    const char* name;
    std::vector<std::string> lines;  // written in this order, each with a line feed
    std::function<void(const Answers&)> check;
};
void PrintTo(const ProtocolCase& c, std::ostream* out) { *out << c.name; }

// The one answer of a line the server could not take as a message: an error with no id.
std::function<void(const Answers&)> refusedLine(int code) {
    return [code](const Answers& answers) {
        const Answers unnamed = answersTo(answers, nullptr);
        ASSERT_EQ(unnamed.size(), 1u) << json(answers).dump();
        EXPECT_EQ(errorCode(unnamed[0]), code) << unnamed[0].dump();
    };
}

const std::vector<ProtocolCase>& cases() {
    static const std::vector<ProtocolCase> all = [] {
        std::vector<ProtocolCase> c;
        c.push_back({"NotUtf8", {std::string("\xff\xfe{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}")},
                     refusedLine(-32700)});
        c.push_back({"NotJson", {"hello"}, refusedLine(-32700)});
        c.push_back({"NaNForTheSecondsToWait",
                     {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"wait_job","arguments":{"operationID":")" +
                      std::string(kOperation) + R"(","seconds":NaN}}})"},
                     refusedLine(-32700)});
        c.push_back({"ANumberBeyondADouble",
                     {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"analysis","arguments":{"offset":1e400}}})"},
                     refusedLine(-32700)});
        c.push_back({"ALineOfNineMebibytes", {std::string(9u << 20, 'x')}, refusedLine(-32700)});
        c.push_back({"NestedTooDeeply", {std::string(200000, '[') + std::string(200000, ']')}, refusedLine(-32700)});
        c.push_back({"NotJsonRpc2", {R"({"id":4,"method":"ping"})"}, refusedLine(-32600)});
        c.push_back({"AnEmptyBatch", {"[]"}, refusedLine(-32600)});
        c.push_back({"AnIdThatIsAnObject", {message(json::object(), "ping").dump()}, refusedLine(-32600)});
        c.push_back({"ABatchOfAPingAndANotification",
                     {json::array({message("b", "ping"), json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}})
                          .dump()},
                     [](const Answers& answers) {
                         ASSERT_GE(answers.size(), 1u);
                         EXPECT_EQ(answers[0], json::array({json{{"jsonrpc", "2.0"}, {"id", "b"}, {"result", json::object()}}}));
                     }});
        c.push_back({"ParametersThatAreNotAnObject", {message(5, "tools/list", json::array({1})).dump()},
                     [](const Answers& answers) { EXPECT_EQ(errorCode(answersTo(answers, 5).at(0)), -32602); }});
        c.push_back({"AnUnknownMethod", {message(6, "resources/list").dump()},
                     [](const Answers& answers) { EXPECT_EQ(errorCode(answersTo(answers, 6).at(0)), -32601); }});
        c.push_back({"ALoneSurrogateInAToolName",
                     {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"\ud800","arguments":{}}})"},
                     [](const Answers& answers) { EXPECT_EQ(errorCode(answersTo(answers, 7).at(0)), -32602); }});
        c.push_back({"APingWhileACallWaitsAndTheCancelledCallIsNeverAnswered",
                     {waitingCall(8), message(9, "ping").dump(), cancellation(8)},
                     [](const Answers& answers) {
                         ASSERT_EQ(answersTo(answers, 9).size(), 1u) << "answered while the call waits";
                         EXPECT_TRUE(answersTo(answers, 8).empty()) << json(answers).dump();
                     }});
        c.push_back({"TwoCallsSideBySideOneCancelled",
                     {waitingCall("slow"), call("quick", "status", json::object()), cancellation("slow")},
                     [](const Answers& answers) {
                         const Answers quick = answersTo(answers, "quick");
                         ASSERT_EQ(quick.size(), 1u);
                         EXPECT_EQ(quick[0].at("result").at("structuredContent").at("ready"), true);
                         EXPECT_TRUE(answersTo(answers, "slow").empty());
                     }});
        c.push_back({"AnIdInUseByARunningCall", {waitingCall(10), waitingCall(10), cancellation(10)},
                     [](const Answers& answers) {
                         const Answers named = answersTo(answers, 10);
                         ASSERT_EQ(named.size(), 1u) << "only the refusal of the second";
                         EXPECT_EQ(errorCode(named[0]), -32600);
                     }});
        c.push_back({"ACancellationOfNoRunningCallIsIgnored", {cancellation(11), cancellation("none")},
                     [](const Answers& answers) { EXPECT_EQ(answers.size(), 1u) << json(answers).dump(); }});
        return c;
    }();
    return all;
}

class ToolServerProtocol : public ::testing::TestWithParam<ProtocolCase> {
protected:
    testing::AgentRig rig;
};

TEST_P(ToolServerProtocol, AnswersAsTheProtocolSaysAndLivesOn) {
    rig.setWallSeconds(platform::Date::now().secondsSince1970());
    rig.openProject(2);
    const auto receiver = rig.startReceiver();
    testing::TempFolder exported;
    testing::ToolServerHost host(rig, exported.path());
    testing::ChildProcess server({host.launcher().string()}, true);

    std::string input;
    for (const std::string& line : GetParam().lines) input += line + "\n";
    input += message("last", "ping").dump() + "\n";
    const std::string output = converse(server, input);
    EXPECT_EQ(server.wait(), 0);

    Answers answers;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        answers.push_back(json::parse(output.substr(start, end - start)));
    EXPECT_EQ(start, output.size()) << "every answer a whole line";
    ASSERT_EQ(answersTo(answers, "last").size(), 1u) << "the server lived on: " << output.substr(0, 2000);
    EXPECT_EQ(answersTo(answers, "last")[0].at("result"), json::object());
    GetParam().check(answers);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolServerProtocol, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ProtocolCase>& info) { return info.param.name; });

// A value of the form `schema` gives, unlike the application's default for it.
json sampleOf(const json& schema) {
    if (schema.contains("enum")) return schema.at("enum").at(0);
    const std::string type = schema.at("type");
    if (type == "boolean") return true;
    if (type == "integer") return 7;
    if (type == "number") return 7.5;
    if (type == "object") return json{{"sample", 1}};
    if (type == "array") return json::array({sampleOf(schema.at("items"))});
    return schema.contains("pattern") ? json(kOperation) : json("sample");
}

// A value of another JSON type than the form `schema` gives.
json otherTypeThan(const json& schema) { return schema.at("type") == "string" ? json(5) : json("text"); }

// Method by method, a tool's schema names exactly the arguments its method
// is handed at admission (all that the method's code can read: the others
// reach it at their defaults), neither fewer nor more, each in the form the
// application reads it: a value of that form is read, one of another type
// refused.
TEST(ToolServerTools, EachToolTakesExactlyTheArgumentsItsMethodReadsInTheFormItReads) {
    testing::AgentRig rig;
    rig.setWallSeconds(platform::Date::now().secondsSince1970());
    const auto receiver = rig.startReceiver();
    testing::TempFolder exported;
    testing::ToolServerHost host(rig, exported.path());
    testing::ChildProcess server({host.launcher().string()}, true);
    const std::string output = converse(server, message(1, "tools/list").dump() + "\n");
    const json tools = json::parse(output.substr(0, output.find('\n'))).at("result").at("tools");

    const auto& known = SelvarinAgentArguments::names();
    std::vector<std::string> names;
    for (const json& tool : tools) {
        const std::string name = tool.at("name");
        names.push_back(name);
        if (name == "status" || name == "wait_job") continue;
        SCOPED_TRACE(name);
        ASSERT_TRUE(SelvarinDistribution::isRequestMethod(name));
        const auto taken = SelvarinDistribution::argumentsOf(name);
        const std::set<std::string> read(taken.begin(), taken.end());
        std::set<std::string> offered;
        for (const auto& [key, form] : tool.at("inputSchema").at("properties").items()) {
            if (key == "revision" || key == "projectID") continue;  // the request's address, not an argument
            offered.insert(key);
            SCOPED_TRACE(key);
            ASSERT_NE(std::find(known.begin(), known.end(), key), known.end()) << "no argument of the application";
            const json sent{{key, sampleOf(form)}};
            SelvarinAgentArguments decoded;
            ASSERT_NO_THROW(decoded = SelvarinAgentArguments::fromJson(platform::JsonReader(sent))) << sent.dump();
            EXPECT_THROW(SelvarinAgentArguments::fromJson(platform::JsonReader(json{{key, otherTypeThan(form)}})),
                         platform::JsonDecodeError)
                << "not read as " << form.at("type");
            // What the schema lets through reaches the method (unless it is the default, the one value allowed).
            if (decoded != SelvarinAgentArguments{}) {
                EXPECT_NE(decoded.only(taken), SelvarinAgentArguments{}) << "not handed to the method";
            }
        }
        EXPECT_EQ(offered, read) << "the schema's arguments and those the method reads";
    }
    for (const auto method : SelvarinDistribution::requestMethods())
        EXPECT_NE(std::find(names.begin(), names.end(), method), names.end()) << method << " has no tool";
}

}  // namespace
}  // namespace selvarin
