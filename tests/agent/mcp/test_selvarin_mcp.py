"""Checks of the culling tool server's own rules, on a temporary link folder
with a stand-in clock: the arguments its tools accept and the one table they
come from, the bounded reads that never follow a link, the request it writes,
the answer it accepts, the time it waits and what it says when nothing comes,
the job record it hands on, the status it reads after a change, and the input
it refuses. The server is loaded from the package in resources/.

Run: python3 -B tests/agent/mcp/test_selvarin_mcp.py
"""

import hashlib
import json
import os
import stat
import tempfile
import threading
import types
import unittest
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "..", "resources", "ChatGPT-culling-plugin", "server", "selvarin_mcp.py")

# Loaded from its source, so that nothing is written into the package's folder.
mcp = types.ModuleType("selvarin_mcp")
with open(SERVER, encoding="utf-8") as _source:
    exec(compile(_source.read(), SERVER, "exec"), mcp.__dict__)

SESSION = "0F1E2D3C-4B5A-4968-8776-655443322110"
PROJECT = "A1B2C3D4-E5F6-4789-8ABC-DEF012345678"
OPERATION = "11111111-2222-4333-8444-555555555555"


class StandInClock:
    """Seconds since 1970 that move only when the server sleeps; `on_sleep`
    plays the application between two looks."""

    def __init__(self, start=1765000000.0):
        self.now = start
        self.sleeps = 0
        self.on_sleep = None

    def __call__(self):
        return self.now

    def sleep(self, seconds):
        self.sleeps += 1
        self.now += seconds
        if self.on_sleep is not None:
            self.on_sleep()


class LinkFolder:
    """A chosen folder with the link's layout, a package naming it, and the state."""

    def __init__(self, test):
        self._temporary = tempfile.TemporaryDirectory()
        test.addCleanup(self._temporary.cleanup)
        self.chosen = os.path.realpath(self._temporary.name)
        self.root = os.path.join(self.chosen, *mcp.LINK_SUBFOLDER)
        for sub in ("requests", "responses", "jobs"):
            os.makedirs(os.path.join(self.root, sub))
        self.package = os.path.join(self.chosen, "package")
        os.makedirs(self.package)
        self.write(os.path.join(self.package, "connection.json"), {"folder": self.chosen})
        self.state = {"version": 1, "ready": True, "enabled": True, "session": SESSION, "projectID": PROJECT,
                      "revision": 7}
        self.write(os.path.join(self.root, "state.json"), self.state)
        self.link = mcp.Link(self.package)

    @staticmethod
    def write(path, value):
        with open(path, "w", encoding="utf-8") as out:
            out.write(value if isinstance(value, str) else json.dumps(value))

    def requests(self):
        return sorted(os.listdir(os.path.join(self.root, "requests")))

    def request_bytes(self):
        (name,) = self.requests()
        with open(os.path.join(self.root, "requests", name), "rb") as source:
            return name, source.read()

    def answer(self, response):
        """Writes `response` for the one request waiting, with its digest unless given."""
        name, data = self.request_bytes()
        if "requestDigest" not in response:
            response = dict(response, requestDigest=hashlib.sha256(data).hexdigest())
        self.write(os.path.join(self.root, "responses", name), response)


def tool_schema(name):
    return {tool["name"]: tool for tool in mcp.tool_definitions()}[name]["inputSchema"]


class ArgumentTest(unittest.TestCase):
    CASES = [
        # (case, tool, arguments, refusal text or None)
        ("a valid job query", "job", {"targetOperationID": OPERATION}, None),
        ("a lower-case operation id", "job", {"targetOperationID": OPERATION.lower()}, None),
        ("a missing required argument", "job", {}, "必須の引数がありません: targetOperationID"),
        ("an argument the tool does not have", "analysis", {"shell": "rm -rf /"}, "この道具にない引数です: shell"),
        ("an operation id that is not a UUID", "job", {"targetOperationID": "../../etc/passwd"},
         "引数の形式が違います"),
        ("an operation id with a line break after it", "job", {"targetOperationID": OPERATION + "\n"},
         "引数の形式が違います"),
        ("a number for a string", "job", {"targetOperationID": 5}, "引数の型が違います"),
        ("true for an integer", "analysis", {"limit": True}, "引数の型が違います"),
        ("a fraction for an integer", "analysis", {"limit": 2.5}, "引数の型が違います"),
        ("a negative offset", "analysis", {"offset": -1}, "引数が小さすぎます"),
        ("a brightness mode in the wrong case", "appearance", {"appearanceMode": "Dark"}, "引数の値が違います"),
        ("a query over 120 characters", "projects", {"query": "x" * 121}, "引数が長すぎます"),
        ("a query of 120 characters", "projects", {"query": "x" * 120}, None),
        ("evidence ids that are not all UUIDs", "visual_apply",
         {"proposal": {}, "visualEvidence": [OPERATION, "one"]}, "引数の形式が違います"),
        ("picks per group over three", "visual_session_begin", {"picksPerGroup": 4}, "引数が大きすぎます"),
        ("a page of the shot queue", "visual_queue", {"offset": 20, "limit": 50}, None),
        ("a shot queue page over fifty", "visual_queue", {"limit": 51}, "引数が大きすぎます"),
        ("an overview page of fifteen shots", "grouping_overview",
         {"groupingPlanID": OPERATION, "allowImageTransfer": True, "offset": 0, "limit": 15}, None),
        ("an overview page of sixteen shots", "grouping_overview",
         {"groupingPlanID": OPERATION, "allowImageTransfer": True, "offset": 0, "limit": 16}, "引数が大きすぎます"),
        ("an overview page without its plan", "grouping_overview",
         {"allowImageTransfer": True, "offset": 0, "limit": 15}, "必須の引数がありません: groupingPlanID"),
        ("an overview page of the default size", "grouping_overview",
         {"groupingPlanID": OPERATION, "allowImageTransfer": True, "offset": 0}, "必須の引数がありません: limit"),
        ("a comparison of five pairs", "grouping_compare",
         {"groupingPlanID": OPERATION, "allowImageTransfer": True, "limit": 5}, "引数が大きすぎます"),
        ("no verdict to stage", "grouping_stage", {"groupingPlanID": OPERATION, "groupingDecisions": []},
         "引数の項目が足りません"),
        ("nine verdicts to stage", "grouping_stage",
         {"groupingPlanID": OPERATION, "groupingDecisions": [{}] * 9}, "引数の項目が多すぎます"),
        ("an image call that does not allow the image", "visual_compare", {"allowImageTransfer": False},
         "引数の値が違います"),
        ("an image call that allows it", "visual_compare", {"allowImageTransfer": True, "limit": 16}, None),
        ("a budget no grouping method reads", "grouping_plan", {"groupingBudget": 80}, "この道具にない引数です"),
        ("seventeen observations", "visual_observe", {"observations": [{}] * 17}, "引数の項目が多すぎます"),
        ("a revision to base the change on", "apply", {"proposal": {}, "revision": 7}, None),
        ("a project id that is not a UUID", "apply", {"proposal": {}, "projectID": "here"}, "引数の形式が違います"),
        ("a wait beyond forty-five seconds", "wait_job", {"operationID": OPERATION, "seconds": 46},
         "引数が大きすぎます"),
        ("arguments that are a list", "analysis", [], "引数はJSONオブジェクトで渡してください。"),
    ]

    def test_the_schema_decides_what_becomes_a_request(self):
        for case, tool, arguments, refusal in self.CASES:
            with self.subTest(case):
                if refusal is None:
                    mcp.check_arguments(tool_schema(tool), arguments)
                else:
                    with self.assertRaises(mcp.ToolError) as raised:
                        mcp.check_arguments(tool_schema(tool), arguments)
                    self.assertIn(refusal, str(raised.exception))

    def test_a_refused_call_writes_no_request(self):
        folder = LinkFolder(self)
        server = mcp.Server(folder.link)
        result = server.call_tool("appearance", {"appearanceMode": "Dark"})
        self.assertTrue(result["isError"])
        self.assertEqual(folder.requests(), [])

    def test_every_schema_comes_from_the_one_table(self):
        tools = {tool["name"]: tool["inputSchema"] for tool in mcp.tool_definitions()}
        for name, method in mcp.METHODS.items():
            with self.subTest(name):
                schema = tools[name]
                taken = [key for key, _, _ in method["arguments"]]
                self.assertEqual(list(schema["properties"]), taken + list(mcp.ADDRESS))
                self.assertEqual(schema.get("required", []), [key for key, needed, _ in method["arguments"] if needed])
                for key, _, form in method["arguments"]:
                    self.assertEqual(schema["properties"][key], dict(mcp.ARGUMENTS[key], **form))
        # The grouping tools but the plan's own name the plan they work on.
        for name in mcp.METHODS:
            if name.startswith("grouping_") and name != "grouping_plan":
                with self.subTest(name):
                    self.assertIn("groupingPlanID", tools[name].get("required", []))

    def test_every_method_of_the_link_is_a_tool_besides_status_and_wait_job(self):
        names = [tool["name"] for tool in mcp.tool_definitions()]
        self.assertEqual(len(names), len(set(names)))
        self.assertEqual(set(names), set(mcp.METHODS) | {"status", "wait_job"})
        for tool in mcp.tool_definitions():
            with self.subTest(tool["name"]):
                schema = tool["inputSchema"]
                self.assertFalse(schema["additionalProperties"])
                self.assertTrue(set(schema.get("required", [])) <= set(schema["properties"]))


class BoundedReadTest(unittest.TestCase):
    def setUp(self):
        self.folder = LinkFolder(self)
        self.root = self.folder.root

    def test_what_a_read_accepts(self):
        elsewhere = os.path.join(self.folder.chosen, "elsewhere.json")
        LinkFolder.write(elsewhere, {"ok": True})
        big = os.path.join(self.root, "responses", "big.json")
        with open(big, "w") as out:
            out.write('{"pad":"' + "x" * mcp.MAX_FILE_BYTES + '"}')
        linked = os.path.join(self.root, "responses", "linked.json")
        os.symlink(elsewhere, linked)
        os.symlink(os.path.join(self.root, "responses"), os.path.join(self.root, "answers"))
        LinkFolder.write(os.path.join(self.root, "responses", "list.json"), [1, 2])
        LinkFolder.write(os.path.join(self.root, "responses", "half.json"), '{"ok": tr')
        LinkFolder.write(os.path.join(self.root, "responses", "good.json"), {"ok": True})
        os.mkfifo(os.path.join(self.root, "responses", "pipe.json"))
        cases = [
            ("a missing file", "responses/none.json", None),
            ("a whole object", "responses/good.json", {"ok": True}),
            ("a file over 2 MiB", "responses/big.json", "ファイルが大きすぎます"),
            ("a link to a file elsewhere", "responses/linked.json", "リンク"),
            ("a file under a linked folder", "answers/good.json", "リンク"),
            ("a list, not an object", "responses/list.json", "JSONオブジェクトではありません"),
            ("a file cut short", "responses/half.json", "JSONとして読めないファイルです"),
            ("a named pipe (never waited on)", "responses/pipe.json", "通常のファイルではありません"),
            ("a folder", "responses", "通常のファイルではありません"),
        ]
        for case, relative, expected in cases:
            with self.subTest(case):
                path = os.path.join(self.root, relative)
                if isinstance(expected, str):
                    with self.assertRaises(mcp.ToolError) as raised:
                        mcp.read_object(path)
                    self.assertIn(expected, str(raised.exception))
                else:
                    self.assertEqual(mcp.read_object(path), expected)

    def test_a_package_that_names_no_usable_folder(self):
        cases = [
            ("no connection file", None, "connection.json がありません"),
            ("an empty folder", {"folder": ""}, "連携フォルダがありません"),
            ("a relative folder", {"folder": "Pictures/link"}, "連携フォルダがありません"),
            ("a folder that is not text", {"folder": 5}, "連携フォルダがありません"),
        ]
        for case, connection, refusal in cases:
            with self.subTest(case):
                path = os.path.join(self.folder.package, "connection.json")
                if connection is None:
                    os.unlink(path)
                else:
                    LinkFolder.write(path, connection)
                with self.assertRaises(mcp.ToolError) as raised:
                    mcp.Link(self.folder.package).root()
                self.assertIn(refusal, str(raised.exception))

    def test_a_linked_request_folder_gets_no_request(self):
        requests = os.path.join(self.root, "requests")
        outside = os.path.join(self.folder.chosen, "outside")
        os.makedirs(outside)
        os.rmdir(requests)
        os.symlink(outside, requests)
        with self.assertRaises(OSError):
            self.folder.link.send("x.json", b"{}")
        self.assertEqual(os.listdir(outside), [])
        self.assertEqual([name for name in os.listdir(self.root) if name.endswith(".partial")], [])


class RequestTest(unittest.TestCase):
    def setUp(self):
        self.folder = LinkFolder(self)
        self.clock = StandInClock()

    def call(self, method, arguments, **address):
        return mcp.call_link(self.folder.link, method, arguments, clock=self.clock, sleep=self.clock.sleep,
                             **address)

    def test_the_request_is_written_whole_as_the_wire_asks(self):
        self.clock.on_sleep = lambda: self.folder.answer({"ok": True, "result": {"phase": "completed"}})
        response = self.call("job", {"targetOperationID": OPERATION})
        name, data = self.folder.request_bytes()
        request = json.loads(data)
        self.assertEqual(name, request["id"] + ".json")
        self.assertEqual(request["id"], str(uuid.UUID(request["id"])).upper())
        self.assertEqual(request, {
            "version": 1, "id": request["id"], "session": SESSION, "projectID": PROJECT, "revision": 7,
            "method": "job", "createdAt": 1765000000.0, "expiresAt": 1765000045.0,
            "arguments": {"targetOperationID": OPERATION},
        })
        mode = os.stat(os.path.join(self.folder.root, "requests", name)).st_mode
        self.assertEqual(stat.S_IMODE(mode), 0o600)
        self.assertEqual([n for n in os.listdir(self.folder.root) if n.startswith(".")], [])
        self.assertEqual(response["_requestID"], request["id"])
        self.assertEqual(self.clock.sleeps, 1)

    def test_the_address_given_and_the_one_of_a_link_without_a_project(self):
        self.clock.on_sleep = lambda: self.folder.answer({"ok": True, "result": {}})
        self.call("apply", {"proposal": {}}, project_id=PROJECT, revision=3)
        self.assertEqual(json.loads(self.folder.request_bytes()[1])["revision"], 3)
        os.unlink(os.path.join(self.folder.root, "requests", self.folder.requests()[0]))
        LinkFolder.write(os.path.join(self.folder.root, "state.json"), {"session": SESSION, "ready": False})
        self.call("projects", {})
        request = json.loads(self.folder.request_bytes()[1])
        self.assertEqual((request["projectID"], request["revision"]), (SESSION, 0))

    def test_which_answer_is_taken(self):
        cases = [
            ("the answer to the request sent", {}, None),
            ("an answer the application could not bind to the bytes", {"requestDigest": ""}, None),
            ("an answer to other bytes", {"requestDigest": "0" * 64}, "応答が送った命令と一致しません"),
            ("an answer without a digest", {"requestDigest": None}, "応答が送った命令と一致しません"),
        ]
        for case, digest, refusal in cases:
            with self.subTest(case):
                folder = LinkFolder(self)
                clock = StandInClock()
                clock.on_sleep = lambda: folder.answer(dict({"ok": True, "result": {}}, **digest))
                call = lambda: mcp.call_link(folder.link, "job", {}, clock=clock, sleep=clock.sleep)
                if refusal is None:
                    self.assertTrue(call()["ok"])
                else:
                    with self.assertRaises(mcp.ToolError) as raised:
                        call()
                    self.assertIn(refusal, str(raised.exception))

    def test_no_answer_ends_the_wait_within_the_hosts_timeout_with_the_reason(self):
        state_path = os.path.join(self.folder.root, "state.json")
        cases = [
            # (case, what the application does meanwhile, what the error says)
            ("the application never looks at the folder", None, "連携フォルダを読んでいません"),
            ("it goes on polling but never answers",
             lambda: LinkFolder.write(state_path, dict(self.folder.state, updatedAt=self.clock.now)),
             "期限内に応答しませんでした"),
        ]
        for case, polling, reason in cases:
            with self.subTest(case):
                self.clock = StandInClock()
                self.clock.on_sleep = polling
                server = mcp.Server(self.folder.link, self.clock, self.clock.sleep)
                result = server.call_tool("job", {"targetOperationID": OPERATION})
                self.assertTrue(result["isError"])
                self.assertIn(reason, result["structuredContent"]["error"])
                waited = self.clock.now - 1765000000.0
                self.assertGreaterEqual(waited, mcp.REQUEST_WINDOW_SECONDS + mcp.ANSWER_GRACE_SECONDS)
                self.assertLess(waited, 55.0, "the host gives up after 60 s")
        # The longest wait the server does for one call, with the status read first, stays within it.
        self.assertLess(mcp.FRESH_STATE_SECONDS + mcp.REQUEST_WINDOW_SECONDS + mcp.ANSWER_GRACE_SECONDS, 55.0)
        self.assertLess(mcp.WAIT_JOB_MAX_SECONDS, 55.0)

    def test_a_stopped_link_gets_no_request(self):
        for case, state in [("stopped", {"session": SESSION, "enabled": False}), ("no state", None)]:
            with self.subTest(case):
                path = os.path.join(self.folder.root, "state.json")
                if state is None:
                    os.unlink(path)
                else:
                    LinkFolder.write(path, state)
                with self.assertRaises(mcp.ToolError):
                    self.call("job", {"targetOperationID": OPERATION})
                self.assertEqual(self.folder.requests(), [])

    def test_a_refusal_reaches_the_assistant_with_what_was_not_done(self):
        server = mcp.Server(self.folder.link, self.clock, self.clock.sleep)
        self.clock.on_sleep = lambda: self.folder.answer(
            {"ok": False, "error": "古い状態です", "errorCode": "stale", "notExecuted": True, "extra": 1})
        result = server.call_tool("apply", {"proposal": {}})
        self.assertTrue(result["isError"])
        structured = result["structuredContent"]
        self.assertEqual(structured["errorCode"], "stale")
        self.assertTrue(structured["notExecuted"])
        self.assertNotIn("extra", structured)
        self.assertEqual(structured["requestID"] + ".json", self.folder.requests()[0])


class JobWaitTest(unittest.TestCase):
    def setUp(self):
        self.folder = LinkFolder(self)
        self.clock = StandInClock()
        self.server = mcp.Server(self.folder.link, self.clock, self.clock.sleep)
        self.job = os.path.join(self.folder.root, "jobs", OPERATION + ".json")

    def test_a_job_that_finishes_while_waited_on_is_handed_on_as_it_was_written(self):
        LinkFolder.write(self.job, {"phase": "running", "operationID": OPERATION})
        # A record of its own with a key named "finished" (a visual session's, say).
        written = {"phase": "completed", "operationID": OPERATION, "finished": False, "comparisonJPEG": "/9j/4AAQ"}
        self.clock.on_sleep = lambda: self.clock.sleeps == 3 and LinkFolder.write(self.job, written)
        result = self.server.call_tool("wait_job", {"operationID": OPERATION.lower(), "seconds": 10})
        self.assertFalse(result["isError"])
        self.assertEqual(result["structuredContent"], {
            "finished": True, "record": {"phase": "completed", "operationID": OPERATION, "finished": False}})
        self.assertEqual([c["type"] for c in result["content"]], ["text", "image"])
        self.assertEqual(self.clock.sleeps, 3)

    def test_a_job_still_running_when_the_wait_ends(self):
        LinkFolder.write(self.job, {"phase": "running", "operationID": OPERATION})
        result = self.server.call_tool("wait_job", {"operationID": OPERATION})
        self.assertEqual(result["structuredContent"]["finished"], False)
        self.assertEqual(result["structuredContent"]["record"]["phase"], "running")
        self.assertAlmostEqual(self.clock.now - 1765000000.0, mcp.WAIT_JOB_DEFAULT_SECONDS, delta=0.1)

    def test_a_job_with_no_record(self):
        result = self.server.call_tool("wait_job", {"operationID": OPERATION, "seconds": 1})
        self.assertTrue(result["isError"])
        self.assertIn("ジョブ記録がありません", result["structuredContent"]["error"])


class FreshStateTest(unittest.TestCase):
    """After an answer that changed the project, the status and the next
    request are those the application wrote after that change."""

    def setUp(self):
        self.folder = LinkFolder(self)
        self.clock = StandInClock()
        self.server = mcp.Server(self.folder.link, self.clock, self.clock.sleep)
        self.state_path = os.path.join(self.folder.root, "state.json")

    def apply_saving_revision_8(self):
        self.clock.on_sleep = lambda: self.folder.requests() and self.folder.answer(
            {"ok": True, "result": {"phase": "completed", "saved": True, "projectID": PROJECT, "revision": 8}})
        self.assertFalse(self.server.call_tool("apply", {"proposal": {}})["isError"])
        os.unlink(os.path.join(self.folder.root, "requests", self.folder.requests()[0]))

    def test_the_status_after_a_change_is_the_one_written_after_it(self):
        self.apply_saving_revision_8()
        # The application rewrites its status two looks later.
        self.clock.sleeps = 0
        self.clock.on_sleep = lambda: self.clock.sleeps == 2 and LinkFolder.write(
            self.state_path, dict(self.folder.state, revision=8))
        self.assertEqual(self.server.call_tool("status", {})["structuredContent"]["revision"], 8)
        self.assertEqual(self.clock.sleeps, 2)

    def test_the_next_request_is_addressed_with_the_revision_of_the_change(self):
        self.apply_saving_revision_8()
        self.clock.sleeps = 0

        def application():
            if self.clock.sleeps == 1:
                LinkFolder.write(self.state_path, dict(self.folder.state, revision=8))
            if self.folder.requests():
                self.folder.answer({"ok": True, "result": {}})
        self.clock.on_sleep = application
        self.server.call_tool("job", {"targetOperationID": OPERATION})
        self.assertEqual(json.loads(self.folder.request_bytes()[1])["revision"], 8)

    def test_a_status_that_never_catches_up_is_read_after_a_bounded_wait(self):
        self.apply_saving_revision_8()
        started = self.clock.now
        self.clock.on_sleep = None
        self.assertEqual(self.server.call_tool("status", {})["structuredContent"]["revision"], 7)
        self.assertAlmostEqual(self.clock.now - started, mcp.FRESH_STATE_SECONDS, delta=2 * mcp.POLL_SECONDS)

    def test_after_an_open_the_status_is_the_one_that_shows_the_project(self):
        # Before the open the application's status shows no project.
        LinkFolder.write(self.state_path, {k: v for k, v in self.folder.state.items() if k not in ("projectID", "revision")})
        self.clock.on_sleep = lambda: self.folder.requests() and self.folder.answer(
            {"ok": True, "result": {"phase": "completed", "projectID": PROJECT, "revision": 7}})
        self.assertFalse(self.server.call_tool("job", {"targetOperationID": OPERATION})["isError"])
        os.unlink(os.path.join(self.folder.root, "requests", self.folder.requests()[0]))
        self.clock.sleeps = 0
        self.clock.on_sleep = lambda: self.clock.sleeps == 2 and LinkFolder.write(self.state_path, self.folder.state)
        self.assertEqual(self.server.call_tool("status", {})["structuredContent"]["projectID"], PROJECT)
        self.assertEqual(self.clock.sleeps, 2)

    def test_a_change_the_status_never_shows_is_waited_for_once(self):
        self.apply_saving_revision_8()
        self.clock.on_sleep = None
        self.server.call_tool("status", {})
        started = self.clock.now
        self.assertEqual(self.server.call_tool("status", {})["structuredContent"]["revision"], 7)
        self.assertEqual(self.clock.now, started)

    def test_no_wait_without_a_change_or_for_another_project(self):
        cases = [
            ("an answer with no revision", {"phase": "proposed", "saved": False}),
            ("an answer of the revision open now", {"projectID": PROJECT, "revision": 7}),
            ("an answer for another project", {"projectID": OPERATION, "revision": 99}),
        ]
        for case, result in cases:
            with self.subTest(case):
                server = mcp.Server(self.folder.link, self.clock, self.clock.sleep)
                self.clock.on_sleep = lambda: self.folder.requests() and self.folder.answer(
                    {"ok": True, "result": result})
                server.call_tool("propose", {})
                os.unlink(os.path.join(self.folder.root, "requests", self.folder.requests()[0]))
                self.clock.on_sleep = None
                started = self.clock.now
                server.call_tool("status", {})
                self.assertEqual(self.clock.now, started)


class CancelTest(unittest.TestCase):
    """A call the host cancels, at each moment: before its request is written
    nothing is written; written and not taken, it is withdrawn; taken (the
    application renamed its file), the change stands and the status waits
    for its answer, so that it shows the change."""

    def setUp(self):
        self.folder = LinkFolder(self)
        self.clock = StandInClock()
        self.server = mcp.Server(self.folder.link, self.clock, self.clock.sleep)
        self.cancelled = threading.Event()
        self.requests = os.path.join(self.folder.root, "requests")
        self.state_path = os.path.join(self.folder.root, "state.json")

    def apply(self):
        with self.assertRaises(mcp.Cancelled) as raised:
            self.server.call_tool("apply", {"proposal": {}}, self.cancelled)
        return raised.exception

    def take(self):
        """Takes the one request waiting, as the application does; gives its name."""
        (name,) = self.folder.requests()
        os.rename(os.path.join(self.requests, name), os.path.join(self.requests, name[:-5] + ".taken.json"))
        return name

    def test_a_call_cancelled_before_its_request_is_written_writes_nothing(self):
        self.cancelled.set()
        self.assertIsNone(self.apply().taken)
        self.assertEqual(self.folder.requests(), [])

    def test_a_request_written_and_not_taken_is_withdrawn(self):
        self.clock.on_sleep = self.cancelled.set
        self.assertIsNone(self.apply().taken)
        self.assertEqual(self.folder.requests(), [])
        # Nothing is waited for afterwards.
        started = self.clock.now
        self.clock.on_sleep = None
        self.assertEqual(self.server.call_tool("status", {})["structuredContent"]["revision"], 7)
        self.assertEqual(self.clock.now, started)

    def test_a_request_taken_before_the_cancel_stands_and_the_status_shows_its_change(self):
        taken = []

        def application():
            if not taken:
                taken.append(self.take())
                self.cancelled.set()
        self.clock.on_sleep = application
        stopped = self.apply()
        self.assertEqual(stopped.taken[0], taken[0])
        self.assertEqual(self.folder.requests(), [taken[0][:-5] + ".taken.json"], "left as the application took it")

        # The application answers two looks later, and writes its status after.
        name = taken[0]
        with open(os.path.join(self.requests, name[:-5] + ".taken.json"), "rb") as source:
            digest = hashlib.sha256(source.read()).hexdigest()
        self.clock.sleeps = 0

        def answering():
            if self.clock.sleeps == 2:
                LinkFolder.write(os.path.join(self.folder.root, "responses", name), {
                    "ok": True, "requestDigest": digest,
                    "result": {"phase": "completed", "projectID": PROJECT, "revision": 8, "undoToken": name[:-5]}})
            if self.clock.sleeps == 4:
                LinkFolder.write(self.state_path, dict(self.folder.state, revision=8, recentChanges=[
                    {"undoToken": name[:-5], "undoable": True}]))
        self.clock.on_sleep = answering
        status = self.server.call_tool("status", {})["structuredContent"]
        self.assertEqual(status["revision"], 8)
        self.assertEqual(status["recentChanges"][0]["undoToken"], name[:-5])
        self.assertEqual(self.clock.sleeps, 4)

    def test_a_taken_request_whose_answer_never_comes_is_waited_for_within_the_status_wait(self):
        def application():
            if self.folder.requests() and not self.folder.requests()[0].endswith(".taken.json"):
                self.take()
                self.cancelled.set()
        self.clock.on_sleep = application
        self.assertIsNotNone(self.apply().taken)
        started = self.clock.now
        self.clock.on_sleep = None
        self.assertEqual(self.server.call_tool("status", {})["structuredContent"]["revision"], 7)
        self.assertAlmostEqual(self.clock.now - started, mcp.FRESH_STATE_SECONDS, delta=2 * mcp.POLL_SECONDS)


class InputTest(unittest.TestCase):
    """What the server makes of input lines, before any of them is a call."""

    def test_lines_that_are_not_json_rpc_messages(self):
        cases = [
            ("not UTF-8", b"\xff\xfe{}", None),
            ("not JSON", b"hello", None),
            ("NaN", b'{"seconds": NaN}', None),
            ("an infinity", b'{"seconds": -Infinity}', None),
            ("a number beyond a double", b'{"seconds": 1e400}', None),
            ("nested too deeply", b"[" * 100000 + b"]" * 100000, None),
            ("a message", b'{"jsonrpc": "2.0", "id": 1, "method": "ping"}',
             {"jsonrpc": "2.0", "id": 1, "method": "ping"}),
            ("a large but finite number", b'{"seconds": 1e300}', {"seconds": 1e300}),
        ]
        for case, line, value in cases:
            with self.subTest(case):
                self.assertEqual(mcp.parse_message(line), value)

    def test_lines_are_split_and_an_overlong_one_is_dropped_unread(self):
        import io
        stream = io.BufferedReader(io.BytesIO(b"one\n" + b"x" * 70000 + b"\ntwo\r\nthree"), 1024)
        self.assertEqual(list(mcp.input_lines(stream, limit=65536)), [b"one", mcp.TOO_LONG, b"two\r", b"three"])


class ResultTest(unittest.TestCase):
    def test_images_go_as_images(self):
        cases = [
            ("a contact sheet", {"comparisonJPEG": "/9j/4AAQ", "imageSHA256": "c"}, 1, None),
            ("image data that is not base64", {"comparisonJPEG": "not base64!"}, 0, "(画像データを読めません)"),
            ("no image", {"phase": "completed"}, 0, None),
        ]
        for case, value, images, placeholder in cases:
            with self.subTest(case):
                result = mcp.result_of(value)
                self.assertEqual(len([c for c in result["content"] if c["type"] == "image"]), images)
                self.assertEqual(result["content"][0]["type"], "text")
                self.assertEqual(result["structuredContent"].get("comparisonJPEG"), placeholder)
                self.assertEqual(json.loads(result["content"][0]["text"]), result["structuredContent"])


class ProtocolTest(unittest.TestCase):
    def setUp(self):
        self.server = mcp.Server(mcp.Link("/nonexistent"))

    def test_messages_and_their_answers(self):
        cases = [
            ("a supported protocol version is kept",
             {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"protocolVersion": "2025-06-18"}},
             lambda a: a["result"]["protocolVersion"] == "2025-06-18"),
            ("an unknown protocol version gets the newest",
             {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"protocolVersion": "1999-01-01"}},
             lambda a: a["result"]["protocolVersion"] == mcp.PROTOCOL_VERSIONS[0]),
            ("a ping", {"jsonrpc": "2.0", "id": "p", "method": "ping"}, lambda a: a == {
                "jsonrpc": "2.0", "id": "p", "result": {}}),
            ("an unknown method", {"jsonrpc": "2.0", "id": 2, "method": "resources/list"},
             lambda a: a["error"]["code"] == -32601),
            ("an unknown tool", {"jsonrpc": "2.0", "id": 3, "method": "tools/call", "params": {"name": "rm"}},
             lambda a: a["error"]["code"] == -32602),
            ("parameters that are not an object", {"jsonrpc": "2.0", "id": 4, "method": "tools/list",
                                                   "params": [1]}, lambda a: a["error"]["code"] == -32602),
            ("not JSON-RPC 2.0", {"id": 5, "method": "ping"}, lambda a: a["error"]["code"] == -32600),
            ("a notification", {"jsonrpc": "2.0", "method": "notifications/initialized"}, lambda a: a is None),
        ]
        for case, message, check in cases:
            with self.subTest(case):
                self.assertTrue(check(self.server.handle(message)), self.server.handle(message))

    def test_a_call_on_a_package_with_no_link_is_an_error_result(self):
        answer = self.server.handle({"jsonrpc": "2.0", "id": 9, "method": "tools/call",
                                     "params": {"name": "status", "arguments": {}}})
        self.assertTrue(answer["result"]["isError"])
        self.assertIn("connection.json", answer["result"]["structuredContent"]["error"])


if __name__ == "__main__":
    unittest.main()
