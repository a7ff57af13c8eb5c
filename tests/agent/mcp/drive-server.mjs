// A host of the exported Selvarin culling package, played by the official
// Model Context Protocol TypeScript SDK client: it starts the package's
// server/launch over standard input and output, lists the tools and calls
// them in a fixed order, then prints one JSON line with everything it saw
// for the test that started it to check.
//
// Usage: node drive-server.mjs <path of server/launch>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [launch] = process.argv.slice(2);
if (!launch) {
  process.stderr.write("usage: node drive-server.mjs <server/launch>\n");
  process.exit(2);
}

const client = new Client({ name: "selvarin-test-host", version: "1.0.0" });
const transport = new StdioClientTransport({ command: launch, args: [], stderr: "inherit" });
await client.connect(transport);

const report = { server: client.getServerVersion(), instructions: client.getInstructions() ?? null };
const listed = await client.listTools();
report.tools = listed.tools.map((tool) => tool.name);
report.openSchema = listed.tools.find((tool) => tool.name === "open")?.inputSchema ?? null;

async function call(name, args) {
  const result = await client.callTool({ name, arguments: args });
  const text = result.content?.find((item) => item.type === "text")?.text ?? null;
  return {
    isError: result.isError === true,
    structured: result.structuredContent ?? null,
    text,
    images: (result.content ?? []).filter((item) => item.type === "image").length,
  };
}

report.status = await call("status", {});
const revision = report.status.structured?.revision;
report.analysis = await call("analysis", { limit: 5 });
report.projects = await call("projects", {});
report.dark = await call("appearance", { appearanceMode: "dark" });
report.wrongCase = await call("appearance", { appearanceMode: "Dark" });
report.unknownArgument = await call("analysis", { limit: 5, shell: "rm -rf /" });
report.proposal = await call("propose", {});
report.apply = await call("apply", { proposal: report.proposal.structured?.proposal ?? {}, revision });
const operation = report.apply.structured?.operationID;
// The status read right after a change is the one written after it.
report.afterApply = await call("status", {});
report.job = await call("job", { targetOperationID: operation });
report.waited = await call("wait_job", { operationID: operation, seconds: 5 });
report.undo = await call("undo", { targetOperationID: report.apply.structured?.undoToken });
report.afterUndo = await call("status", {});
report.undoJob = await call("job", { targetOperationID: report.undo.structured?.operationID });
report.staleApply = await call("apply", { proposal: report.proposal.structured?.proposal ?? {}, revision });
report.compare = await call("visual_compare", { allowImageTransfer: true, limit: 2 });
try {
  await client.callTool({ name: "no_such_tool", arguments: {} });
  report.unknownTool = "answered";
} catch (error) {
  report.unknownTool = error?.code ?? String(error);
}

await client.close();
process.stdout.write(JSON.stringify(report) + "\n");
