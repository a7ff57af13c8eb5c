// A host of the exported Selvarin culling package, played by the official
// Model Context Protocol TypeScript SDK client, that cancels a change (an
// "apply", aborted through the SDK, which sends "notifications/cancelled")
// at each moment the server can meet the cancel:
// - "written": its request file is in the link folder and the application
//   has not taken it;
// - "taken": the application has taken it and made the change, and its
//   answer is not written yet; then the status, and an undo of the change by
//   the token the status names;
// - "beforeWritten": the server still waits for the status of the undo before
//   it writes the request.
// The test that starts it plays the application: it serves the link only
// when asked. Each ask is one line {"ask": ...} on standard output, answered
// by the line "done" on standard input once done: "serve" (one poll, its
// answers written), "take" (one poll that takes and runs the requests found,
// their answers held back), "answerOnly" (as "take", then only the answers
// written, not the status after them) and "answer" (everything held back
// written). The last line is {"report": ...}, everything the client saw.
//
// Usage: node cancel-calls.mjs <path of server/launch> <link root>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";

const [launch, linkRoot] = process.argv.slice(2);
if (!launch || !linkRoot) {
  process.stderr.write("usage: node cancel-calls.mjs <server/launch> <link root>\n");
  process.exit(2);
}
const requests = path.join(linkRoot, "requests");
const host = readline.createInterface({ input: process.stdin });
const replies = host[Symbol.asyncIterator]();

async function ask(what) {
  process.stdout.write(JSON.stringify({ ask: what }) + "\n");
  const { value } = await replies.next();
  if (value !== "done") throw new Error(`the host answered ${value} to ${what}`);
}

const listed = () => fs.readdirSync(requests).sort();

// The first value `found()` gives that is not undefined, looked for again
// every few milliseconds until then (or until `stop.done`, or `limit`
// milliseconds, a bound only a failing server meets).
async function until(found, stop = {}, limit = Infinity) {
  const end = Date.now() + limit;
  for (;;) {
    const value = found();
    if (value !== undefined || stop.done || Date.now() > end) return value;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

// The request file that appears after `before` (a listing), once it is there.
const appearing = (before, stop) => until(() => listed().find((name) => !before.includes(name)), stop);

const client = new Client({ name: "selvarin-test-host", version: "1.0.0" });
const transport = new StdioClientTransport({ command: launch, args: [], stderr: "inherit" });
await client.connect(transport);

async function call(name, args, signal) {
  try {
    const result = await client.callTool({ name, arguments: args }, undefined, signal ? { signal } : undefined);
    return { aborted: false, isError: result.isError === true, structured: result.structuredContent ?? null };
  } catch (error) {
    if (!signal?.aborted) throw error;
    return { aborted: true, error: String(error?.message ?? error) };
  }
}

// A call the application serves: once its request file is written, one poll.
async function served(name, args) {
  const before = listed();
  const stop = {};
  const pending = call(name, args);
  const written = await Promise.race([appearing(before, stop), pending.then(() => undefined)]);
  stop.done = true;
  if (written !== undefined) await ask("serve");
  return pending;
}

// An "apply" cancelled once `moment()` has run (given the request file's name).
async function cancelledApply(proposal, revision, moment) {
  const before = listed();
  const controller = new AbortController();
  const pending = call("apply", { proposal, revision }, controller.signal);
  const name = await appearing(before);
  await moment(name);
  controller.abort();
  await client.ping();  // the server has read the cancel by now: it never answers the call
  return { name, outcome: await pending };
}

const report = {};
report.status = await call("status", {});
const revision = report.status.structured?.revision;
const proposal = (await served("propose", {})).structured?.proposal ?? {};

// Written, not taken: withdrawn; a poll then finds nothing.
report.written = await cancelledApply(proposal, revision, async () => {});
const id = report.written.name.slice(0, 36);
report.written.gone = (await until(() => (listed().some((n) => n.startsWith(id)) ? undefined : true), {}, 30000)) ?? false;
await ask("serve");
report.written.after = await call("status", {});

// Taken: the change stands; its answer comes after the cancel, and the
// status names it with its undo token.
report.taken = await cancelledApply(proposal, revision, () => ask("take"));
report.taken.listed = listed();
await ask("answer");
report.taken.after = await call("status", {});
const token = report.taken.after.structured?.recentChanges?.[0]?.undoToken;

// The undo of that change is answered, but the status after it is not written
// yet: the next call waits for it before it writes its request, and is
// cancelled while it waits.
const before = listed();
const stop = {};
const undone = call("undo", { targetOperationID: token ?? "00000000-0000-4000-8000-000000000000" });
await appearing(before, stop);
await ask("answerOnly");
report.undo = await undone;
const controller = new AbortController();
const held = call("apply", { proposal, revision }, controller.signal);
controller.abort();
await client.ping();
report.beforeWritten = { outcome: await held };
await ask("answer");
report.beforeWritten.after = await call("status", {});
report.beforeWritten.listed = listed();

await client.close();
process.stdout.write(JSON.stringify({ report }) + "\n");
host.close();
