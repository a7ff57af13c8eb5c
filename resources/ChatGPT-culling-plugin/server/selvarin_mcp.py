#!/usr/bin/env python3
"""Selvarin culling tool server: the Model Context Protocol over standard
input and output, for an AI assistant that culls photos in Selvarin.

The server is a peer of the Selvarin application over plain files in the
private link folder that the user chose in Selvarin (named by the package's
"connection.json"). Each tool call becomes one request file in "requests";
the server then waits, within the request's own time limits, for the one
response file the application writes in "responses", and hands the answer
back as the tool's result. Long operations report through "jobs"; the tool
"wait_job" follows them. The server never runs, imports or evaluates anything
it reads: every file is read with a size bound and parsed as JSON, and every
path it touches lies inside the link folder, opened without following
symbolic links.

Python 3 standard library only. Messages on standard output are JSON-RPC 2.0,
one per line; diagnostics go to standard error.
"""

import base64
import errno
import hashlib
import json
import os
import re
import stat
import sys
import time
import uuid

SERVER_NAME = "selvarin-culling"
SERVER_VERSION = "1.13.2"
PROTOCOL_VERSIONS = ("2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05")

LINK_SUBFOLDER = ("Selvarin-ChatGPT", "v1")
MAX_FILE_BYTES = 2097152          # every file of the link folder, as the application bounds them
MAX_CONNECTION_BYTES = 65536
REQUEST_WINDOW_SECONDS = 60.0     # a request's own lifetime (the application accepts at most 120)
ANSWER_GRACE_SECONDS = 5.0        # past the expiry: an application that polls has answered by then
POLL_SECONDS = 0.05               # how often the server looks for an answer
WAIT_JOB_DEFAULT_SECONDS = 30.0
WAIT_JOB_MAX_SECONDS = 50.0       # below the usual client timeout of 60 s
OPEN_JOB_LIMIT_SECONDS = 300      # the application gives a project opening at most this long

UUID_PATTERN = "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"


class ToolError(Exception):
    """A failure that the assistant sees as the tool's error text."""


# ---------------------------------------------------------------------------
# The link folder

def package_root():
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _open_no_follow(path, flags):
    """Opens an absolute path one component at a time, never following a link."""
    if not os.path.isabs(path):
        raise ToolError("連携フォルダのパスが絶対パスではありません: " + path)
    parts = [p for p in path.split("/") if p]
    for part in parts:
        if part in (".", ".."):
            raise ToolError("連携フォルダのパスに「.」や「..」は使えません: " + path)
    fd = os.open("/", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        for index, part in enumerate(parts):
            last = index == len(parts) - 1
            step = flags if last else os.O_RDONLY | os.O_DIRECTORY
            try:
                child = os.open(part, step | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600, dir_fd=fd)
            except NotADirectoryError:
                # A folder opened without following reports a link as "not a folder".
                if stat.S_ISLNK(os.stat(part, dir_fd=fd, follow_symlinks=False).st_mode):
                    raise OSError(errno.ELOOP, os.strerror(errno.ELOOP), path)
                raise
            os.close(fd)
            fd = child
        if not parts and (flags & os.O_DIRECTORY) == 0:
            raise ToolError("ファイルではありません: " + path)
        return fd
    except BaseException:
        os.close(fd)
        raise


def read_bounded(path, limit):
    """The bytes of a regular file at `path`, at most `limit` of them, or None when it is missing."""
    try:
        fd = _open_no_follow(path, os.O_RDONLY | os.O_NONBLOCK)
    except FileNotFoundError:
        return None
    except OSError as error:
        if error.errno == errno.ELOOP:
            raise ToolError("連携フォルダ内のリンクは読みません: " + path)
        raise
    try:
        status = os.fstat(fd)
        if not stat.S_ISREG(status.st_mode):
            raise ToolError("通常のファイルではありません: " + path)
        if status.st_size > limit:
            raise ToolError("ファイルが大きすぎます: " + path)
        chunks = []
        total = 0
        while True:
            chunk = os.read(fd, limit + 1 - total)
            if not chunk:
                break
            chunks.append(chunk)
            total += len(chunk)
            if total > limit:
                raise ToolError("ファイルが大きすぎます: " + path)
        return b"".join(chunks)
    finally:
        os.close(fd)


def read_object(path, limit=MAX_FILE_BYTES):
    """The JSON object in the file at `path`, or None when the file is missing."""
    data = read_bounded(path, limit)
    if data is None:
        return None
    try:
        value = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        # Caught while the application replaces the file? It replaces files
        # whole, so a partial file is another writer's: refuse it.
        raise ToolError("JSONとして読めないファイルです: " + path)
    if not isinstance(value, dict):
        raise ToolError("JSONオブジェクトではありません: " + path)
    return value


class Link:
    """The link folder named by the package's "connection.json"."""

    def __init__(self, root_of_package):
        self.package = root_of_package
        self._root = None

    def root(self):
        if self._root is None:
            connection = read_object(os.path.join(self.package, "connection.json"), MAX_CONNECTION_BYTES)
            if connection is None:
                raise ToolError("connection.json がありません。Selvarinから連携パッケージを取り出し直してください。")
            folder = connection.get("folder")
            if not isinstance(folder, str) or not folder.startswith("/") or "\0" in folder:
                raise ToolError("connection.json に連携フォルダがありません。Selvarinから連携パッケージを取り出し直してください。")
            self._root = os.path.join(folder, *LINK_SUBFOLDER)
        return self._root

    def path(self, *parts):
        return os.path.join(self.root(), *parts)

    def state(self):
        state = read_object(self.path("state.json"))
        if state is None:
            raise ToolError("Selvarinの連携状態 (state.json) がありません。Selvarinで連携フォルダを選び、ChatGPT連携を接続してください。")
        return state

    def send(self, name, data):
        """Writes a request as a new file under "requests", whole: a hidden
        temporary file in the link root, renamed into place."""
        root_fd = _open_no_follow(self.root(), os.O_RDONLY | os.O_DIRECTORY)
        try:
            requests_fd = os.open("requests", os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC,
                                  dir_fd=root_fd)
            try:
                temporary = ".selvarin-mcp-" + uuid.uuid4().hex + ".partial"
                fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC,
                             0o600, dir_fd=root_fd)
                try:
                    view = memoryview(data)
                    while view:
                        written = os.write(fd, view)
                        view = view[written:]
                    os.fsync(fd)
                finally:
                    os.close(fd)
                try:
                    os.rename(temporary, name, src_dir_fd=root_fd, dst_dir_fd=requests_fd)
                except BaseException:
                    os.unlink(temporary, dir_fd=root_fd)
                    raise
            finally:
                os.close(requests_fd)
        finally:
            os.close(root_fd)


# ---------------------------------------------------------------------------
# Requests and answers

def envelope(state, method, arguments, project_id, revision, now):
    session = state.get("session")
    if not isinstance(session, str):
        raise ToolError("state.json にセッションがありません。Selvarinで連携を接続し直してください。")
    if project_id is None:
        # With no project open the control methods are addressed to the session.
        project_id = state.get("projectID", session)
    if revision is None:
        revision = state.get("revision", 0)
    return {
        "version": 1,
        "id": str(uuid.uuid4()).upper(),
        "session": session,
        "projectID": project_id,
        "revision": revision,
        "method": method,
        "createdAt": now,
        "expiresAt": now + REQUEST_WINDOW_SECONDS,
        "arguments": arguments,
    }


def call_link(link, method, arguments, project_id=None, revision=None, clock=time.time, sleep=time.sleep):
    """Sends one request and waits for its answer; returns the response object."""
    state = link.state()
    if state.get("enabled") is False:
        raise ToolError("SelvarinのChatGPT連携が停止中です。アプリで接続し直してください。")
    request = envelope(state, method, arguments, project_id, revision, clock())
    data = json.dumps(request, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    name = request["id"] + ".json"
    link.send(name, data)
    digest = hashlib.sha256(data).hexdigest()
    deadline = request["expiresAt"] + ANSWER_GRACE_SECONDS
    answer_path = link.path("responses", name)
    while True:
        response = read_object(answer_path)
        if response is not None:
            if response.get("requestDigest") not in (digest, ""):
                raise ToolError("応答が送った命令と一致しません。連携フォルダを確認してください。")
            response["_requestID"] = request["id"]
            return response
        if clock() >= deadline:
            raise ToolError("Selvarinから応答がありません（命令は期限切れです）。アプリが起動し連携中か確認してください。")
        sleep(POLL_SECONDS)


def wait_for_job(link, operation_id, seconds, clock=time.time, sleep=time.sleep):
    """The job record of `operation_id` once it leaves "running", or the last
    one seen when `seconds` have passed."""
    deadline = clock() + seconds
    path = link.path("jobs", operation_id + ".json")
    while True:
        record = read_object(path)
        if record is not None and record.get("phase") != "running":
            return record, True
        if clock() >= deadline:
            return record, False
        sleep(POLL_SECONDS)


# ---------------------------------------------------------------------------
# Tools

def _integer(description, minimum=None, maximum=None):
    schema = {"type": "integer", "description": description}
    if minimum is not None:
        schema["minimum"] = minimum
    if maximum is not None:
        schema["maximum"] = maximum
    return schema


ARGUMENTS = {
    "targetOperationID": {"type": "string", "pattern": UUID_PATTERN,
                          "description": "The operation id (the request id) the call refers to."},
    "includeHolds": {"type": "boolean", "description": "Also save the proposal's hold entries (default false)."},
    "includeRejects": {"type": "boolean", "description": "Also save the proposal's reject entries (default false)."},
    "proposal": {"type": "object", "description": "A proposal exactly as 'propose' returned it."},
    "offset": _integer("Position of the first item of the page (default 0).", 0),
    "limit": _integer("Items per page (default 20)."),
    "query": {"type": "string", "maxLength": 120,
              "description": "Part of a project folder's name; empty lists every project."},
    "candidateID": {"type": "string", "description": "A candidateID from the latest 'projects' listing."},
    "allowImageTransfer": {"type": "boolean", "description": "Must be true: the call returns an image."},
    "visualEvidence": {"type": "array", "items": {"type": "string", "pattern": UUID_PATTERN},
                       "description": "Operation ids of the image jobs cited for the keep decisions."},
    "appearanceMode": {"type": "string", "enum": ["system", "light", "dark"],
                       "description": "The brightness mode of the application."},
    "allowDetailTransfer": {"type": "boolean", "description": "Must be true for an original-pixel crop."},
    "detail": {"type": "object", "description": "The crop: assetID, centerX and centerY (0...1 of the upright "
                                                "image), pixelWidth and pixelHeight (64...1024)."},
    "observations": {"type": "array", "items": {"type": "object"},
                     "description": "What you looked at: evidenceID, imageSHA256, shotID, note, judgment."},
    "cullSessionID": {"type": "string", "pattern": UUID_PATTERN, "description": "The visual cull session."},
    "cullGroup": {"type": "object", "description": "One group's verdicts: groupID and choices."},
    "inspectionMode": {"type": "string", "enum": ["all_details", "targeted_details"],
                       "description": "How closely every shot must be inspected (default all_details)."},
    "picksPerGroup": _integer("Keeps allowed per group (1 to 3, default 1).", 1, 3),
    "groupingPlanID": {"type": "string", "pattern": UUID_PATTERN, "description": "The grouping repair plan."},
    "groupingBudget": _integer("How many shots the grouping work may look at (default 80)."),
    "groupingOverview": {"type": "object", "description": "The grouping overview acknowledgement."},
    "groupingDecisions": {"type": "array", "items": {"type": "object"},
                          "description": "The grouping repair decisions."},
}

ADDRESS = {
    "revision": _integer("The project revision your decision is based on (from 'status'); "
                         "default: the revision open now.", 0),
    "projectID": {"type": "string", "pattern": UUID_PATTERN,
                  "description": "The project the call is meant for; default: the project open now."},
}

# name → (description, arguments, required arguments, long operation)
METHODS = {
    "analyze": ("Analyse faces and eyes of every photo of the open project on this computer and save the "
                "analysis; decisions are not changed. Answers at once with a running job; follow it with "
                "wait_job.", [], [], True),
    "run": ("Analyse, plan and save keep decisions for undecided shots in one operation (holds and rejects "
            "only when asked). Answers at once with a running job; follow it with wait_job.",
            ["includeHolds", "includeRejects"], [], True),
    "propose": ("Plan keep/hold/reject decisions for the undecided shots from the saved analysis, without "
                "saving anything.", [], [], False),
    "apply": ("Save a proposal from 'propose' as one undoable change (keeps always; holds and rejects only "
              "when asked).", ["proposal", "includeHolds", "includeRejects"], ["proposal"], False),
    "undo": ("Undo your own latest saved change, named by its undoToken; refused when anything changed "
             "after it.", ["targetOperationID"], ["targetOperationID"], False),
    "cancel": ("Stop the running 'analyze' or 'run'.", ["targetOperationID"], ["targetOperationID"], False),
    "job": ("The latest record of an earlier operation of the open project.", ["targetOperationID"],
            ["targetOperationID"], False),
    "analysis": ("One page (limit 1 to 50) of the face and eye analysis the application holds.",
                 ["offset", "limit"], [], False),
    "appearance": ("Set the application's brightness mode; the project is not touched.", ["appearanceMode"],
                   ["appearanceMode"], False),
    "lightroom_sync": ("Ask the Lightroom Classic link to hand the saved decisions over now; the outcome "
                       "appears later under 'lightroom' in status.", [], [], False),
    "projects": ("List the project folders you may open (inside the photo libraries the user allowed), a "
                 "page at a time (limit 1 to 50).", ["query", "offset", "limit"], [], False),
    "open": ("Open a project listed by 'projects', by its candidateID. Answers at once with a running job; "
             "follow it with wait_job (an opening may take up to 300 s).", ["candidateID"], ["candidateID"],
             True),
    "control_job": ("The record of an earlier 'open'.", ["targetOperationID"], ["targetOperationID"], False),
    "visual_queue": ("The shots of the open project in group order, for a visual cull.", [], [], False),
    "visual_compare": ("A labelled contact sheet of up to 16 shots (limit 1 to 16), as an image.",
                       ["allowImageTransfer", "offset", "limit"], ["allowImageTransfer"], True),
    "visual_result": ("Hand out again the image of an earlier visual_compare or visual_detail.",
                      ["allowImageTransfer", "allowDetailTransfer", "targetOperationID"],
                      ["allowImageTransfer", "targetOperationID"], False),
    "visual_apply": ("Save keep decisions of a proposal backed by acknowledged image evidence.",
                     ["proposal", "visualEvidence", "includeHolds", "includeRejects"],
                     ["proposal", "visualEvidence"], False),
    "visual_detail": ("An original-pixel crop of one photo, as an image.",
                      ["allowImageTransfer", "allowDetailTransfer", "detail"],
                      ["allowImageTransfer", "allowDetailTransfer", "detail"], True),
    "visual_observe": ("Record what you actually looked at on images you received (1 to 16 observations).",
                       ["observations"], ["observations"], False),
    "visual_session_begin": ("Start a visual cull session on the open project.",
                             ["picksPerGroup", "includeRejects", "inspectionMode"], [], False),
    "visual_session_status": ("The progress of the visual cull session and the next group to compare.",
                              ["cullSessionID", "offset", "limit"], ["cullSessionID"], False),
    "visual_session_stage": ("Record the verdicts of one group of the visual cull session.",
                             ["cullSessionID", "cullGroup"], ["cullSessionID", "cullGroup"], False),
    "visual_session_finish": ("Save the decisions of a complete visual cull session as one undoable change.",
                              ["cullSessionID", "includeRejects"], ["cullSessionID"], False),
    "grouping_overview": ("An overview of the groups of similar shots, for a grouping repair.",
                          ["allowImageTransfer", "offset", "limit", "groupingBudget"], [], True),
    "grouping_overview_ack": ("Acknowledge the grouping overview you looked at.",
                              ["groupingOverview", "groupingPlanID"], [], False),
    "grouping_plan": ("Plan a grouping repair.", ["groupingPlanID", "groupingBudget", "offset", "limit"], [],
                      False),
    "grouping_status": ("The state of the grouping repair.", ["groupingPlanID"], [], False),
    "grouping_compare": ("Compare candidate groups of a grouping repair, as an image.",
                         ["groupingPlanID", "allowImageTransfer", "offset", "limit"], [], True),
    "grouping_stage": ("Stage grouping repair decisions.", ["groupingPlanID", "groupingDecisions"], [], False),
    "grouping_apply": ("Save the staged grouping repair as one undoable change.", ["groupingPlanID"], [],
                       False),
}

READ_ONLY = {"propose", "job", "analysis", "projects", "control_job", "visual_queue", "visual_result",
             "visual_session_status", "grouping_status"}


def tool_definitions():
    tools = [
        {
            "name": "status",
            "title": "Selvarin status",
            "description": "The link's status as the application publishes it: whether it is ready, the "
                           "open project, its revision and decision counts, and what is busy. Read it "
                           "before every change.",
            "inputSchema": {"type": "object", "properties": {}, "additionalProperties": False},
            "annotations": {"readOnlyHint": True, "openWorldHint": False},
        },
        {
            "name": "wait_job",
            "title": "Wait for an operation",
            "description": "Wait up to 'seconds' (1 to 50, default 30) for a running operation (analyze, "
                           "run, open, an image job) to finish, and return its latest record; call it again "
                           "while 'finished' is false.",
            "inputSchema": {
                "type": "object",
                "properties": {
                    "operationID": {"type": "string", "pattern": UUID_PATTERN,
                                    "description": "The operationID of the running job."},
                    "seconds": {"type": "number", "minimum": 1, "maximum": WAIT_JOB_MAX_SECONDS},
                },
                "required": ["operationID"],
                "additionalProperties": False,
            },
            "annotations": {"readOnlyHint": True, "openWorldHint": False},
        },
    ]
    for name, (description, arguments, required, _) in METHODS.items():
        properties = {key: ARGUMENTS[key] for key in arguments}
        properties.update(ADDRESS)
        schema = {"type": "object", "properties": properties, "additionalProperties": False}
        if required:
            schema["required"] = list(required)
        tools.append({
            "name": name,
            "description": description,
            "inputSchema": schema,
            "annotations": {"readOnlyHint": name in READ_ONLY, "openWorldHint": False},
        })
    return tools


_JSON_TYPES = {
    "string": lambda v: isinstance(v, str),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
    "boolean": lambda v: isinstance(v, bool),
    "object": lambda v: isinstance(v, dict),
    "array": lambda v: isinstance(v, list),
}


def _check_value(key, rule, value):
    if not _JSON_TYPES[rule["type"]](value):
        raise ToolError("引数の型が違います: " + key + "（" + rule["type"] + "）")
    if "enum" in rule and value not in rule["enum"]:
        raise ToolError("引数の値が違います: " + key)
    if "minimum" in rule and value < rule["minimum"]:
        raise ToolError("引数が小さすぎます: " + key)
    if "maximum" in rule and value > rule["maximum"]:
        raise ToolError("引数が大きすぎます: " + key)
    if "maxLength" in rule and len(value) > rule["maxLength"]:
        raise ToolError("引数が長すぎます: " + key)
    if "pattern" in rule and re.fullmatch(rule["pattern"], value) is None:
        raise ToolError("引数の形式が違います: " + key)
    if "items" in rule:
        for item in value:
            _check_value(key, rule["items"], item)


def check_arguments(schema, values):
    """Refuses arguments that the tool's schema does not allow."""
    if not isinstance(values, dict):
        raise ToolError("引数はJSONオブジェクトで渡してください。")
    properties = schema["properties"]
    for key in schema.get("required", []):
        if key not in values:
            raise ToolError("必須の引数がありません: " + key)
    for key, value in values.items():
        rule = properties.get(key)
        if rule is None:
            raise ToolError("この道具にない引数です: " + key)
        _check_value(key, rule, value)


def _text(value):
    return json.dumps(value, ensure_ascii=False, sort_keys=True)


def result_of(value, is_error=False):
    """A tool result: the JSON as text and as structured content; a JPEG that
    the application handed out goes along as an image."""
    content = []
    if isinstance(value, dict) and isinstance(value.get("comparisonJPEG"), str):
        value = dict(value)
        picture = value.pop("comparisonJPEG")
        try:
            base64.b64decode(picture, validate=True)
            content.append({"type": "image", "data": picture, "mimeType": "image/jpeg"})
        except ValueError:
            value["comparisonJPEG"] = "(画像データを読めません)"
    content.insert(0, {"type": "text", "text": _text(value)})
    out = {"content": content, "isError": is_error}
    if isinstance(value, dict):
        out["structuredContent"] = value
    return out


class Server:
    def __init__(self, link, clock=time.time, sleep=time.sleep):
        self.link = link
        self.clock = clock
        self.sleep = sleep
        self.tools = {tool["name"]: tool for tool in tool_definitions()}

    def call_tool(self, name, arguments):
        tool = self.tools.get(name)
        if tool is None:
            return None
        try:
            check_arguments(tool["inputSchema"], arguments)
            if name == "status":
                return result_of(self.link.state())
            if name == "wait_job":
                seconds = float(arguments.get("seconds", WAIT_JOB_DEFAULT_SECONDS))
                record, finished = wait_for_job(self.link, arguments["operationID"].upper(), seconds,
                                                self.clock, self.sleep)
                if record is None:
                    raise ToolError("この操作IDのジョブ記録がありません: " + arguments["operationID"])
                return result_of({"finished": finished, "record": record} if not finished else
                                 dict(record, finished=True))
            values = dict(arguments)
            project_id = values.pop("projectID", None)
            revision = values.pop("revision", None)
            if "targetOperationID" in values:
                values["targetOperationID"] = values["targetOperationID"].upper()
            response = call_link(self.link, name, values, project_id, revision, self.clock, self.sleep)
            if response.get("ok") is True:
                answer = response.get("result")
                if not isinstance(answer, dict):
                    raise ToolError("応答に結果がありません。")
                return result_of(answer)
            failure = {key: response[key] for key in ("error", "errorCode", "notExecuted", "rejectedAt")
                       if key in response}
            failure["requestID"] = response["_requestID"]
            return result_of(failure, is_error=True)
        except ToolError as error:
            return result_of({"error": str(error)}, is_error=True)
        except OSError as error:
            return result_of({"error": "連携フォルダを読み書きできません: " + (error.strerror or str(error))},
                             is_error=True)

    def handle(self, message):
        """The answer to one JSON-RPC message, or None for a notification."""
        if not isinstance(message, dict) or message.get("jsonrpc") != "2.0":
            return error_response(None, -32600, "Invalid Request")
        method = message.get("method")
        identifier = message.get("id")
        is_request = "id" in message
        if not isinstance(method, str):
            return error_response(identifier, -32600, "Invalid Request") if is_request else None
        params = message.get("params") or {}
        if not is_request:
            return None  # notifications: initialized, cancelled, progress
        if not isinstance(params, dict):
            return error_response(identifier, -32602, "Invalid params")
        if method == "initialize":
            asked = params.get("protocolVersion")
            version = asked if asked in PROTOCOL_VERSIONS else PROTOCOL_VERSIONS[0]
            return success(identifier, {
                "protocolVersion": version,
                "capabilities": {"tools": {"listChanged": False}},
                "serverInfo": {"name": SERVER_NAME, "title": "Selvarin culling", "version": SERVER_VERSION},
                "instructions": "Selvarin culls photo shoots on this computer. Read 'status' first; follow "
                                "the selvarin-culling skill. Every change is one undoable step that the "
                                "user can see in Selvarin.",
            })
        if method == "ping":
            return success(identifier, {})
        if method == "tools/list":
            return success(identifier, {"tools": list(self.tools.values())})
        if method == "tools/call":
            name = params.get("name")
            arguments = params.get("arguments") or {}
            if not isinstance(name, str):
                return error_response(identifier, -32602, "Invalid params: name")
            answer = self.call_tool(name, arguments)
            if answer is None:
                return error_response(identifier, -32602, "Unknown tool: " + name)
            return success(identifier, answer)
        return error_response(identifier, -32601, "Method not found: " + method)


def success(identifier, result):
    return {"jsonrpc": "2.0", "id": identifier, "result": result}


def error_response(identifier, code, message):
    return {"jsonrpc": "2.0", "id": identifier, "error": {"code": code, "message": message}}


def serve(server, source, sink):
    while True:
        line = source.readline()
        if not line:
            break
        line = line.strip()
        if not line:
            continue
        try:
            message = json.loads(line)
        except ValueError:
            answer = error_response(None, -32700, "Parse error")
        else:
            if isinstance(message, list):
                answers = [a for a in (server.handle(m) for m in message) if a is not None]
                answer = answers if answers else None
            else:
                answer = server.handle(message)
        if answer is not None:
            sink.write(json.dumps(answer, ensure_ascii=False, separators=(",", ":")) + "\n")
            sink.flush()


def main():
    sys.stdin.reconfigure(encoding="utf-8")
    sys.stdout.reconfigure(encoding="utf-8")
    try:
        serve(Server(Link(package_root())), sys.stdin, sys.stdout)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
