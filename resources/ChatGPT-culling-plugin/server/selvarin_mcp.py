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

Every tool's input schema is made from one table, METHODS, of the
application's methods and the arguments each of them takes, in the forms of
ARGUMENTS. Tool calls run side by side, each on a thread of its own, so that
a ping or another call is answered meanwhile; a call the host cancels
("notifications/cancelled") stops waiting and is not answered: a request not
written yet is never written, one written is withdrawn (its file removed)
unless the application has taken it (renamed its file) already, and a change
it had taken stands and is named with its undo token in the status. Every answer
comes within the host's usual request timeout of 60 seconds. Any input line
that is not a JSON-RPC message (not UTF-8, not JSON, NaN, over the size
bound) gets a JSON-RPC error, and the server goes on.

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
import threading
import time
import uuid

SERVER_NAME = "selvarin-culling"
SERVER_VERSION = "1.13.2"
PROTOCOL_VERSIONS = ("2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05")

LINK_SUBFOLDER = ("Selvarin-ChatGPT", "v1")
MAX_FILE_BYTES = 2097152          # every file of the link folder, as the application bounds them
MAX_CONNECTION_BYTES = 65536
# The host gives up on a call after 60 s (the usual client timeout); every
# wait below ends well before, so that the host hears the server's own reason.
REQUEST_WINDOW_SECONDS = 45.0     # a request's own lifetime (the application accepts at most 120)
ANSWER_GRACE_SECONDS = 5.0        # past the expiry: an application that polls has answered by then
FRESH_STATE_SECONDS = 3.0         # how long the status written after a change is waited for
POLL_SECONDS = 0.05               # how often the server looks for an answer
WAIT_JOB_DEFAULT_SECONDS = 30.0
WAIT_JOB_MAX_SECONDS = 45.0
MAX_MESSAGE_BYTES = 8388608       # an input line longer than this is refused unread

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

    def withdraw(self, name):
        """Removes the request file `name` from "requests" unless the
        application has taken it: True when it was removed (it will never run),
        False when it is no longer there under that name (the application
        renamed it when it took it) or cannot be removed. The application
        takes a request by renaming its file, so only one of the two ever
        succeeds."""
        try:
            root_fd = _open_no_follow(self.root(), os.O_RDONLY | os.O_DIRECTORY)
        except (OSError, ToolError):
            return False
        try:
            requests_fd = os.open("requests", os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC,
                                  dir_fd=root_fd)
            try:
                os.unlink(name, dir_fd=requests_fd)
                return True
            finally:
                os.close(requests_fd)
        except OSError:
            return False
        finally:
            os.close(root_fd)


# ---------------------------------------------------------------------------
# Requests and answers

class Cancelled(Exception):
    """The host cancelled the call: it stops, and no answer is sent. `taken`
    names the request (its file name and digest) when the application had
    taken it already: it runs to its end, and its answer is still to come."""

    def __init__(self, taken=None):
        super().__init__()
        self.taken = taken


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


def _updated_at(state):
    value = state.get("updatedAt") if isinstance(state, dict) else None
    return value if isinstance(value, (int, float)) and not isinstance(value, bool) else None


def call_link(link, method, arguments, project_id=None, revision=None, clock=time.time, sleep=time.sleep,
              state=None, cancelled=None):
    """Sends one request and waits for its answer; returns the response object.
    `state` is the link status to address it with (read now when None).
    Raises Cancelled when `sleep` does (the host cancelled the call) or when
    `cancelled` (an Event) is set before the request is written: nothing is
    written then; once written, the request is withdrawn unless the
    application has taken it, and Cancelled says which."""
    if state is None:
        state = link.state()
    if state.get("enabled") is False:
        raise ToolError("SelvarinのChatGPT連携が停止中です。アプリで接続し直してください。")
    request = envelope(state, method, arguments, project_id, revision, clock())
    try:
        data = json.dumps(request, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    except UnicodeEncodeError:
        raise ToolError("引数に文字として読めない部分（対になっていないサロゲート）があります。")
    name = request["id"] + ".json"
    if cancelled is not None and cancelled.is_set():
        raise Cancelled()
    link.send(name, data)
    digest = hashlib.sha256(data).hexdigest()
    deadline = request["expiresAt"] + ANSWER_GRACE_SECONDS
    try:
        return _answer_of(link, name, digest, request, state, deadline, clock, sleep)
    except Cancelled:
        if link.withdraw(name):
            raise
        raise Cancelled(taken=(name, digest, deadline))


def _answer_of(link, name, digest, request, state, deadline, clock, sleep):
    """The response to the request written as `name`, waited for until `deadline`."""
    answer_path = link.path("responses", name)
    while True:
        response = read_object(answer_path)
        if response is not None:
            if response.get("requestDigest") not in (digest, ""):
                raise ToolError("応答が送った命令と一致しません。連携フォルダを確認してください。")
            response["_requestID"] = request["id"]
            return response
        if clock() >= deadline:
            try:
                polled = _updated_at(link.state()) != _updated_at(state)
            except ToolError:
                polled = False
            if not polled:
                # It never looked at the folder meanwhile, and it refuses the request once it is past its expiry.
                raise ToolError("Selvarinが連携フォルダを読んでいません（アプリの終了か連携の停止）。命令は期限切れで、"
                                "実行されません。アプリが起動し連携中か確認してください。")
            raise ToolError("Selvarinが期限内に応答しませんでした。命令が実行されたかどうかは status と job で"
                            "確かめてから、新しい命令を送ってください。")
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
# The tools: one table of the application's methods and their arguments

def _integer(description, minimum=None, maximum=None):
    schema = {"type": "integer", "description": description}
    if minimum is not None:
        schema["minimum"] = minimum
    if maximum is not None:
        schema["maximum"] = maximum
    return schema


# The form of every argument of a request, as the application reads it.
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
    "picksPerGroup": _integer("Keeps allowed per group (default 1).", 1),
    "groupingPlanID": {"type": "string", "pattern": UUID_PATTERN,
                       "description": "The id of the current grouping repair plan ('planID' of grouping_plan)."},
    "groupingBudget": _integer("Accepted by the application for grouping requests; no method reads it.", 0),
    "groupingOverview": {"type": "object",
                         "description": "The acknowledgement of one overview page: evidenceID (the grouping_overview "
                                        "operation), imageSHA256, note, inspectBoundaries (boundary numbers)."},
    "groupingDecisions": {"type": "array", "items": {"type": "object"},
                          "description": "Verdicts on compared pairs: pairID, relation (same_scene, "
                                         "different_scene or uncertain), reason, evidenceID, imageSHA256."},
}

ADDRESS = {
    "revision": _integer("The project revision your decision is based on (from 'status'); "
                         "default: the revision open now.", 0),
    "projectID": {"type": "string", "pattern": UUID_PATTERN,
                  "description": "The project the call is meant for; default: the project open now."},
}


def A(name, required=False, **form):
    """An argument a method takes: its ARGUMENTS form, narrowed by `form`."""
    return name, required, form


def M(description, *arguments, read_only=False):
    return {"description": description, "arguments": arguments, "readOnly": read_only}


# name → what it does and the arguments it takes (only those its method reads).
METHODS = {
    "analyze": M("Analyse faces and eyes of every photo of the open project on this computer and save the "
                 "analysis; decisions are not changed. Answers at once with a running job; follow it with "
                 "wait_job."),
    "run": M("Analyse, plan and save keep decisions for undecided shots in one operation (holds and rejects "
             "only when asked). Answers at once with a running job; follow it with wait_job.",
             A("includeHolds"), A("includeRejects")),
    "propose": M("Plan keep/hold/reject decisions for the undecided shots from the analysis the application "
                 "holds, without saving anything.", read_only=True),
    "apply": M("Save a proposal from 'propose' as one undoable change (keeps always; holds and rejects only when "
               "asked).", A("proposal", True), A("includeHolds"), A("includeRejects")),
    "undo": M("Undo your own latest saved change, named by its undoToken; refused when anything changed after it.",
              A("targetOperationID", True)),
    "cancel": M("Stop your running 'analyze' or 'run'.", A("targetOperationID", True)),
    "job": M("The latest record of an earlier operation of the open project.", A("targetOperationID", True),
             read_only=True),
    "analysis": M("One page of the face and eye analysis the application holds.", A("offset"),
                  A("limit", minimum=1, maximum=50), read_only=True),
    "appearance": M("Set the application's brightness mode; the project is not touched.",
                    A("appearanceMode", True)),
    "lightroom_sync": M("Ask the Lightroom Classic link to hand the saved decisions over now; the outcome appears "
                        "later under 'lightroom' in status."),
    "projects": M("List the project folders you may open (inside the photo libraries the user allowed), a page at "
                  "a time.", A("query"), A("offset"), A("limit", minimum=1, maximum=50), read_only=True),
    "open": M("Open a project listed by 'projects', by its candidateID. Answers at once with a running job; follow "
              "it with wait_job (an opening may take up to 300 s).", A("candidateID", True)),
    "control_job": M("The record of an earlier 'open'.", A("targetOperationID", True), read_only=True),
    "visual_queue": M("The shots of the open project in group order, a page at a time; 'totalShots' counts them "
                      "all.", A("offset"), A("limit", minimum=1, maximum=50), read_only=True),
    "visual_compare": M("A labelled contact sheet of the shots from 'offset' (shot index - 1), as an image. "
                        "Answers at once with a running job; follow it with wait_job.",
                        A("allowImageTransfer", True, enum=[True]), A("offset"), A("limit", minimum=1, maximum=16)),
    "visual_result": M("Hand out again the image of an earlier visual_compare or visual_detail.",
                       A("allowImageTransfer", True, enum=[True]), A("allowDetailTransfer"),
                       A("targetOperationID", True), read_only=True),
    "visual_apply": M("Save keep decisions of a proposal backed by acknowledged image evidence (keeps only).",
                      A("proposal", True), A("visualEvidence", True, minItems=1, maxItems=1000),
                      A("includeHolds", enum=[False], description="Must be false: only keeps are saved."),
                      A("includeRejects", enum=[False], description="Must be false: only keeps are saved.")),
    "visual_detail": M("An original-pixel crop of one photo, as an image. Answers at once with a running job; "
                       "follow it with wait_job.", A("allowImageTransfer", True, enum=[True]),
                       A("allowDetailTransfer", True, enum=[True]), A("detail", True)),
    "visual_observe": M("Record what you actually looked at on images you received.",
                        A("observations", True, minItems=1, maxItems=16)),
    "visual_session_begin": M("Start a visual cull session on the open project.",
                              A("picksPerGroup", maximum=3), A("includeRejects"), A("inspectionMode")),
    "visual_session_status": M("The progress of the visual cull session and the next group to compare; its lists "
                               "are paged.", A("cullSessionID", True), A("offset"),
                               A("limit", minimum=1, maximum=50), read_only=True),
    "visual_session_stage": M("Record the verdicts of one group of the visual cull session.",
                              A("cullSessionID", True), A("cullGroup", True)),
    "visual_session_finish": M("Save the decisions of a complete visual cull session as one undoable change; "
                               "includeRejects must be the session's own setting.",
                               A("cullSessionID", True), A("includeRejects")),
    "grouping_status": M("The current grouping repair plan and its progress; its lists of pairs and verdicts are "
                         "paged.", A("groupingPlanID", True), A("offset"), A("limit", minimum=1, maximum=50),
                         read_only=True),
    "grouping_plan": M("Make (or reuse, at the same revision) the grouping repair plan of the open project; its "
                       "'planID' is the groupingPlanID of every other grouping tool. Answers with a running job "
                       "when a plan is made; follow it with wait_job."),
    "grouping_overview": M("The next overview page of the plan as a labelled contact sheet: 'offset' must be the "
                           "number of shots acknowledged so far ('nextOverviewOffset' of grouping_status), 'limit' "
                           "new shots per page from 1 to 15. Answers at once with a running job; follow it with "
                           "wait_job.", A("groupingPlanID", True), A("allowImageTransfer", True, enum=[True]),
                           A("offset", True), A("limit", True, minimum=1, maximum=15)),
    "grouping_overview_ack": M("Acknowledge the overview page you looked at, naming the boundaries to compare "
                               "closely.", A("groupingPlanID", True), A("groupingOverview", True)),
    "grouping_compare": M("The shots around up to 4 flagged boundaries without a verdict, from 'offset' among the "
                          "plan's detail pairs, as an image; only after every overview page is acknowledged. "
                          "Answers at once with a running job; follow it with wait_job.",
                          A("groupingPlanID", True), A("allowImageTransfer", True, enum=[True]), A("offset"),
                          A("limit", True, minimum=1, maximum=4)),
    "grouping_stage": M("Record 1 to 8 verdicts on pairs of your latest comparisons.", A("groupingPlanID", True),
                        A("groupingDecisions", True, minItems=1, maxItems=8)),
    "grouping_apply": M("Save the staged grouping repair as one undoable change of the groups (decisions stay).",
                        A("groupingPlanID", True)),
}


def tool_definitions():
    tools = [
        {
            "name": "status",
            "title": "Selvarin status",
            "description": "The link's status as the application publishes it: whether it is ready, the "
                           "open project, its revision and decision counts, what is busy, and your latest "
                           "changes with their undo tokens ('recentChanges', newest first; 'undoable' marks the "
                           "one 'undo' takes back now). Read it before every change, and after a call of yours "
                           "was cancelled: a change Selvarin had already taken is saved and listed there.",
            "inputSchema": {"type": "object", "properties": {}, "additionalProperties": False},
            "annotations": {"readOnlyHint": True, "openWorldHint": False},
        },
        {
            "name": "wait_job",
            "title": "Wait for an operation",
            "description": "Wait up to 'seconds' (1 to 45, default 30) for a running operation (analyze, run, "
                           "open, grouping_plan, an image job) to finish. Answers {finished, record}: the job's "
                           "latest record as the application wrote it; call it again while 'finished' is false.",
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
    for name, method in METHODS.items():
        properties = {}
        required = []
        for key, needed, form in method["arguments"]:
            properties[key] = dict(ARGUMENTS[key], **form)
            if needed:
                required.append(key)
        properties.update(ADDRESS)
        schema = {"type": "object", "properties": properties, "additionalProperties": False}
        if required:
            schema["required"] = required
        tools.append({
            "name": name,
            "description": method["description"],
            "inputSchema": schema,
            "annotations": {"readOnlyHint": method["readOnly"], "openWorldHint": False},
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
    if "enum" in rule and not any(value == allowed and type(value) is type(allowed) for allowed in rule["enum"]):
        raise ToolError("引数の値が違います: " + key)
    if "minimum" in rule and value < rule["minimum"]:
        raise ToolError("引数が小さすぎます: " + key)
    if "maximum" in rule and value > rule["maximum"]:
        raise ToolError("引数が大きすぎます: " + key)
    if "maxLength" in rule and len(value) > rule["maxLength"]:
        raise ToolError("引数が長すぎます: " + key)
    if "minItems" in rule and len(value) < rule["minItems"]:
        raise ToolError("引数の項目が足りません: " + key)
    if "maxItems" in rule and len(value) > rule["maxItems"]:
        raise ToolError("引数の項目が多すぎます: " + key)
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


def result_of(value, is_error=False, image_of=None):
    """A tool result: the JSON as text and as structured content; a JPEG that
    the application handed out (in `value`, or in `image_of` inside it) goes
    along as an image."""
    content = []
    holder = value if image_of is None else image_of
    if isinstance(holder, dict) and isinstance(holder.get("comparisonJPEG"), str):
        picture = holder.pop("comparisonJPEG")
        try:
            base64.b64decode(picture, validate=True)
            content.append({"type": "image", "data": picture, "mimeType": "image/jpeg"})
        except ValueError:
            holder["comparisonJPEG"] = "(画像データを読めません)"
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
        # The project and revision of the latest change answered, until
        # "state.json" shows them (or another project).
        self._change = None
        # Requests of cancelled calls that the application had taken:
        # (file name, digest, answer deadline), until their answers are read.
        self._taken = []
        self._change_lock = threading.Lock()

    def _pause(self, cancelled):
        """How one call waits between two looks: its host's cancellation ends the wait."""
        def pause(seconds):
            if cancelled is not None and self.sleep is time.sleep:
                if cancelled.wait(seconds):
                    raise Cancelled()
                return
            self.sleep(seconds)
            if cancelled is not None and cancelled.is_set():
                raise Cancelled()
        return pause

    def _note(self, answer):
        """Remembers the revision an answer reports for its project."""
        if not isinstance(answer, dict):
            return
        project, revision = answer.get("projectID"), answer.get("revision")
        if not isinstance(project, str) or not isinstance(revision, int) or isinstance(revision, bool):
            return
        with self._change_lock:
            if self._change is None or self._change[0] != project.upper() or revision > self._change[1]:
                self._change = (project.upper(), revision)

    def _behind(self, state):
        with self._change_lock:
            change = self._change
        if change is None:
            return False
        project, revision = state.get("projectID"), state.get("revision")
        if not isinstance(project, str):
            # No project shown yet: the one just opened is still to be written.
            return True
        return project.upper() == change[0] and isinstance(revision, int) and revision < change[1]

    def _taken_answers(self):
        """Reads the answers that have come to the requests of cancelled calls
        the application had taken, and notes the revision of each; True while
        one is still to come (within its own deadline)."""
        with self._change_lock:
            taken = list(self._taken)
        waiting = []
        for name, digest, deadline in taken:
            try:
                response = read_object(self.link.path("responses", name))
            except ToolError:
                continue
            if response is None:
                if self.clock() < deadline:
                    waiting.append((name, digest, deadline))
                continue
            if response.get("requestDigest") in (digest, "") and response.get("ok") is True:
                self._note(response.get("result"))
        with self._change_lock:
            self._taken = [entry for entry in self._taken if entry in waiting or entry not in taken]
        return bool(waiting)

    def fresh_state(self, pause):
        """"state.json" as the application wrote it after the latest change
        answered (waited for a little), so that its revision is current; the
        change of a cancelled call that the application had taken counts once
        its answer has come (waited for within the same time). A status that
        does not catch up in that time is taken as it is, and the change is
        not waited for again."""
        deadline = self.clock() + FRESH_STATE_SECONDS
        while self._taken_answers():
            if self.clock() >= deadline:
                break
            pause(POLL_SECONDS)
        state = self.link.state()
        while self._behind(state):
            if self.clock() >= deadline:
                with self._change_lock:
                    self._change = None
                break
            pause(POLL_SECONDS)
            state = self.link.state()
        return state

    def call_tool(self, name, arguments, cancelled=None):
        """The result of a tool call, or None for a tool that does not exist.
        Raises Cancelled when `cancelled` (an Event) is set while it waits."""
        tool = self.tools.get(name)
        if tool is None:
            return None
        pause = self._pause(cancelled)
        try:
            check_arguments(tool["inputSchema"], arguments)
            if name == "status":
                return result_of(self.fresh_state(pause))
            if name == "wait_job":
                seconds = float(arguments.get("seconds", WAIT_JOB_DEFAULT_SECONDS))
                record, finished = wait_for_job(self.link, arguments["operationID"].upper(), seconds,
                                                self.clock, pause)
                if record is None:
                    raise ToolError("この操作IDのジョブ記録がありません: " + arguments["operationID"])
                self._note(record)
                return result_of({"finished": finished, "record": record}, image_of=record)
            values = dict(arguments)
            project_id = values.pop("projectID", None)
            revision = values.pop("revision", None)
            if "targetOperationID" in values:
                values["targetOperationID"] = values["targetOperationID"].upper()
            state = self.fresh_state(pause)
            try:
                response = call_link(self.link, name, values, project_id, revision, self.clock, pause, state,
                                     cancelled)
            except Cancelled as stopped:
                if stopped.taken is not None:
                    with self._change_lock:
                        self._taken.append(stopped.taken)
                raise
            if response.get("ok") is True:
                answer = response.get("result")
                if not isinstance(answer, dict):
                    raise ToolError("応答に結果がありません。")
                self._note(answer)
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

    def handle(self, message, cancelled=None):
        """The answer to one JSON-RPC message, or None for a notification (and
        for a call cancelled meanwhile)."""
        if not isinstance(message, dict) or message.get("jsonrpc") != "2.0":
            return error_response(None, -32600, "Invalid Request")
        method = message.get("method")
        is_request = "id" in message
        identifier = message.get("id")
        if is_request and not _valid_id(identifier):
            return error_response(None, -32600, "Invalid Request: id")
        if not isinstance(method, str):
            return error_response(identifier, -32600, "Invalid Request") if is_request else None
        params = message.get("params", {})
        if not is_request:
            return None  # notifications: initialized, progress; cancellation is the connection's
        if params is None:
            params = {}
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
            arguments = params.get("arguments")
            if arguments is None:
                arguments = {}
            if not isinstance(name, str):
                return error_response(identifier, -32602, "Invalid params: name")
            try:
                answer = self.call_tool(name, arguments, cancelled)
            except Cancelled:
                return None
            if answer is None:
                return error_response(identifier, -32602, "Unknown tool: " + name)
            return success(identifier, answer)
        return error_response(identifier, -32601, "Method not found: " + method)


def _valid_id(identifier):
    if isinstance(identifier, bool):
        return False
    return isinstance(identifier, str) or isinstance(identifier, int) or (
        isinstance(identifier, float) and identifier == identifier and abs(identifier) != float("inf"))


def success(identifier, result):
    return {"jsonrpc": "2.0", "id": identifier, "result": result}


def error_response(identifier, code, message):
    return {"jsonrpc": "2.0", "id": identifier, "error": {"code": code, "message": message}}


# ---------------------------------------------------------------------------
# The connection: input lines, calls side by side, cancellation

class _NotJSON(ValueError):
    pass


def _refuse_constant(name):
    raise _NotJSON("not JSON: " + name)


def _finite_float(text):
    value = float(text)
    if value != value or value in (float("inf"), float("-inf")):
        raise _NotJSON("a number out of range: " + text)
    return value


def parse_message(data):
    """The JSON value of one input line (bytes), or None when it is not JSON:
    not UTF-8, not JSON text, NaN or Infinity, a number out of range, nested
    too deeply."""
    try:
        text = data.decode("utf-8")
        return json.loads(text, parse_constant=_refuse_constant, parse_float=_finite_float)
    except (UnicodeDecodeError, ValueError, RecursionError):
        return None


TOO_LONG = object()


def input_lines(stream, limit=MAX_MESSAGE_BYTES):
    """The lines of a binary stream without their line ends; a line longer
    than `limit` bytes is dropped unread and given as TOO_LONG."""
    buffer = bytearray()
    dropping = False
    while True:
        chunk = stream.read1(65536) if hasattr(stream, "read1") else stream.read(65536)
        if not chunk:
            if dropping:
                yield TOO_LONG
            elif buffer:
                yield bytes(buffer)
            return
        start = 0
        while True:
            end = chunk.find(b"\n", start)
            piece = chunk[start:] if end < 0 else chunk[start:end]
            if not dropping:
                buffer += piece
                if len(buffer) > limit:
                    buffer = bytearray()
                    dropping = True
            if end < 0:
                break
            if dropping:
                yield TOO_LONG
            else:
                yield bytes(buffer)
            buffer = bytearray()
            dropping = False
            start = end + 1


class Connection:
    """One host over standard input and output: a tool call runs on a thread
    of its own while the next lines are read; everything else is answered at
    once."""

    def __init__(self, server, sink):
        self.server = server
        self.sink = sink  # binary
        self._write_lock = threading.Lock()
        self._calls = {}  # JSON-RPC id → the cancellation of the call running under it
        self._calls_lock = threading.Lock()
        self._threads = []

    def write(self, answer):
        if answer is None:
            return
        # UTF-8, a lone surrogate an answer might echo written as "?", so
        # that every line is text any JSON reader takes.
        line = json.dumps(answer, ensure_ascii=False, separators=(",", ":")).encode("utf-8", "replace") + b"\n"
        with self._write_lock:
            self.sink.write(line)
            self.sink.flush()

    def receive(self, data):
        """Takes one input line (bytes, or TOO_LONG)."""
        if data is TOO_LONG:
            return self.write(error_response(None, -32700, "Parse error: message too large"))
        if not data.strip():
            return None
        message = parse_message(data.rstrip(b"\r"))
        if message is None:
            return self.write(error_response(None, -32700, "Parse error"))
        if isinstance(message, list):
            if not message:
                return self.write(error_response(None, -32600, "Invalid Request"))
            return self._start(None, lambda _: self._batch(message))
        if isinstance(message, dict) and message.get("jsonrpc") == "2.0":
            method = message.get("method")
            if method == "notifications/cancelled" and "id" not in message:
                return self._cancel(message.get("params"))
            if method == "tools/call" and "id" in message and _valid_id(message.get("id")):
                return self._start(message["id"], lambda cancelled: self._answer(message, cancelled))
        return self.write(self._answer(message, None))

    def _answer(self, message, cancelled):
        try:
            return self.server.handle(message, cancelled)
        except Exception as error:  # never lose the connection over one message
            sys.stderr.write("selvarin-culling: " + repr(error) + "\n")
            identifier = message.get("id") if isinstance(message, dict) else None
            return error_response(identifier if _valid_id(identifier) else None, -32603, "Internal error")

    def _batch(self, messages):
        answers = [a for a in (self._answer(m, None) for m in messages) if a is not None]
        return answers if answers else None

    def _key(self, identifier):
        return (type(identifier).__name__, identifier)

    def _start(self, identifier, work):
        cancelled = threading.Event()
        if identifier is not None:
            with self._calls_lock:
                if self._key(identifier) in self._calls:
                    return self.write(error_response(identifier, -32600, "Invalid Request: id already in use"))
                self._calls[self._key(identifier)] = cancelled

        def run():
            try:
                answer = work(cancelled)
            finally:
                if identifier is not None:
                    with self._calls_lock:
                        self._calls.pop(self._key(identifier), None)
            if not cancelled.is_set():
                self.write(answer)

        thread = threading.Thread(target=run, daemon=True)
        self._threads = [t for t in self._threads if t.is_alive()] + [thread]
        thread.start()

    def _cancel(self, params):
        """"notifications/cancelled": the call named stops and is not answered;
        an unknown or finished one is ignored."""
        if not isinstance(params, dict) or not _valid_id(params.get("requestId")):
            return
        with self._calls_lock:
            cancelled = self._calls.get(self._key(params["requestId"]))
        if cancelled is not None:
            cancelled.set()

    def running(self):
        return [t for t in self._threads if t.is_alive()]


def serve(server, source, sink):
    """Serves the lines of the binary stream `source` into the binary stream
    `sink` until `source` ends, then lets the calls still running answer
    (each ends within its own bound)."""
    connection = Connection(server, sink)
    for line in input_lines(source):
        connection.receive(line)
    for thread in connection.running():
        thread.join()
    return connection


def main():
    try:
        serve(Server(Link(package_root())), sys.stdin.buffer, sys.stdout.buffer)
    except (KeyboardInterrupt, BrokenPipeError):
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
