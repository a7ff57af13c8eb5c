// An assistant culling a whole shoot through the exported Selvarin culling
// package, played by the official Model Context Protocol TypeScript SDK
// client: it starts the package's server/launch as a host does and, following
// the package's skill, lists and opens the shoot, analyses faces and eyes,
// proposes, applies and undoes, runs a visual cull session group by group on
// the evidence of the sheets and crops it received, and repairs the groups of
// similar shots to the end. After each step it prints one JSON line of what it
// saw and waits for a line on standard input, so that the test that started it
// can check the application's records on disk before it goes on.
//
// Usage: node cull-wedding.mjs <path of server/launch> <name of the shoot's folder>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import readline from "node:readline";

const [launch, shootName] = process.argv.slice(2);
if (!launch || !shootName) {
  process.stderr.write("usage: node cull-wedding.mjs <server/launch> <shoot folder name>\n");
  process.exit(2);
}

const go = readline.createInterface({ input: process.stdin })[Symbol.asyncIterator]();
async function report(step, seen) {
  process.stdout.write(JSON.stringify({ step, ...seen }) + "\n");
  const { done } = await go.next();
  if (done) process.exit(3);
}

const client = new Client({ name: "selvarin-wedding-host", version: "1.0.0" });
await client.connect(new StdioClientTransport({ command: launch, args: [], stderr: "inherit" }));

async function call(name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  return {
    isError: result.isError === true,
    structured: result.structuredContent ?? null,
    images: (result.content ?? []).filter((item) => item.type === "image").length,
  };
}
function must(answer, what) {
  if (answer.isError) throw new Error(what + " failed: " + JSON.stringify(answer.structured));
  return answer.structured;
}
// Follows a running job to its end; its record, and how many images came with it.
async function settle(started, what) {
  const operationID = must(started, what).operationID;
  for (;;) {
    const waited = await call("wait_job", { operationID, seconds: 30 });
    const { finished, record } = must(waited, "wait_job for " + what);
    if (finished) {
      if (record.phase !== "completed") throw new Error(what + " ended " + JSON.stringify(record));
      return { record, images: waited.images };
    }
  }
}
async function status() {
  return must(await call("status"), "status");
}

try {
  // 1. Opening the shoot.
  const listed = must(await call("projects", { query: shootName }), "projects");
  const candidate = listed.candidates.find((c) => c.name === shootName);
  if (!candidate) throw new Error("the shoot is not listed: " + JSON.stringify(listed));
  await report("listed", { candidates: listed.candidates.length });
  const opened = await settle(await call("open", { candidateID: candidate.candidateID }), "open");
  let now = await status();
  await report("opened", { record: opened.record, status: now });

  // 2. Face and eye culling: analyse, propose, apply, undo.
  const analysed = await settle(await call("analyze"), "analyze");
  const analysis = must(await call("analysis", { limit: 50 }), "analysis");
  await report("analyzed", { record: analysed.record, total: analysis.total, reportKey: analysis.reportKey });
  const proposed = must(await call("propose"), "propose");
  await report("proposed", { proposal: proposed.proposal });
  now = await status();
  const applied = must(await call("apply", { proposal: proposed.proposal, revision: now.revision }), "apply");
  now = await status();
  await report("applied", { apply: applied, status: now });
  const undone = must(await call("undo", { targetOperationID: applied.undoToken, revision: now.revision }), "undo");
  now = await status();
  await report("undone", { undo: undone, status: now });

  // 3. A visual cull session: every shot looked at whole and in detail, group by group.
  const begun = must(
    await call("visual_session_begin", { picksPerGroup: 1, includeRejects: true, inspectionMode: "all_details" }),
    "visual_session_begin",
  );
  const cullSessionID = begun.sessionID;
  const shots = [];
  for (let total = 1; shots.length < total; ) {
    const page = must(await call("visual_queue", { offset: shots.length, limit: 2 }), "visual_queue");
    total = page.totalShots;
    if (page.shots.length === 0) throw new Error("an empty page before the end");
    shots.push(...page.shots);
  }
  await report("begun", { session: begun, shots });
  let images = 0;
  for (;;) {
    const session = must(await call("visual_session_status", { cullSessionID }), "visual_session_status");
    if (!session.nextGroupShots || session.nextGroupShots.length === 0) break;
    const choices = [];
    for (const [i, shot] of session.nextGroupShots.entries()) {
      const whole = await settle(
        await call("visual_compare", { allowImageTransfer: true, offset: shot.index - 1, limit: 1 }),
        "visual_compare",
      );
      const crop = await settle(
        await call("visual_detail", {
          allowImageTransfer: true,
          allowDetailTransfer: true,
          detail: { assetID: shot.representativeID, centerX: 0.5, centerY: 0.4, pixelWidth: 256, pixelHeight: 256 },
        }),
        "visual_detail",
      );
      images += whole.images + crop.images;
      const judgment = i === 0 ? "keep_candidate" : "reject_candidate";
      must(
        await call("visual_observe", {
          observations: [
            { evidenceID: whole.record.operationID, imageSHA256: whole.record.imageSHA256, shotID: shot.shotID,
              note: "全体の構図と表情を確認", judgment },
            { evidenceID: crop.record.operationID, imageSHA256: crop.record.imageSHA256, shotID: shot.shotID,
              note: "目元のピントを原寸で確認", judgment },
          ],
        }),
        "visual_observe",
      );
      choices.push({ shotID: shot.shotID, verdict: i === 0 ? "keep" : "reject", rank: i + 1, reason: "比較して判断",
                     evidenceIDs: [whole.record.operationID, crop.record.operationID] });
    }
    const staged = must(
      await call("visual_session_stage", { cullSessionID, cullGroup: { groupID: session.nextGroupID, choices } }),
      "visual_session_stage",
    );
    await report("staged", { group: session.nextGroupID, choices, summary: staged, images });
  }
  now = await status();
  const finished = must(
    await call("visual_session_finish", { cullSessionID, includeRejects: true, revision: now.revision }),
    "visual_session_finish",
  );
  now = await status();
  await report("finished", { finish: finished, status: now });

  // 4. Repairing the groups: the plan, every overview page, the flagged pairs, the apply.
  const asked = await call("grouping_plan");
  const plan = must(asked, "grouping_plan").phase === "running" ? (await settle(asked, "grouping_plan")).record
                                                                 : asked.structured;
  const groupingPlanID = plan.planID;
  await report("planned", { plan });
  // The boundary between the first two shots is the one to look at closely.
  const named = 2;
  let repair = must(await call("grouping_status", { groupingPlanID }), "grouping_status");
  const pages = [];
  while (!repair.overviewComplete) {
    const page = await settle(
      await call("grouping_overview",
                 { groupingPlanID, allowImageTransfer: true, offset: repair.nextOverviewOffset, limit: 15 }),
      "grouping_overview",
    );
    const numbers = page.record.overviewIndices;
    const inspectBoundaries = named - 1 >= numbers[0] && named <= numbers[numbers.length - 1] ? [named] : [];
    must(
      await call("grouping_overview_ack", {
        groupingPlanID,
        groupingOverview: { evidenceID: page.record.operationID, imageSHA256: page.record.imageSHA256,
                            note: "全体を確認した", inspectBoundaries },
      }),
      "grouping_overview_ack",
    );
    pages.push({ indices: numbers, images: page.images });
    repair = must(await call("grouping_status", { groupingPlanID }), "grouping_status");
  }
  await report("overviewed", { pages, status: repair });
  const verdicts = [];
  while (repair.remainingPairs > 0) {
    const sheet = await settle(
      await call("grouping_compare", { groupingPlanID, allowImageTransfer: true, offset: 0, limit: 4 }),
      "grouping_compare",
    );
    const groupingDecisions = sheet.record.pairs.map((pair) => ({
      pairID: pair.id,
      relation: pair.left === shots[named - 2].shotID && pair.right === shots[named - 1].shotID ? "different_scene"
                                                                                                  : "uncertain",
      reason: "被写体と構図を比べた",
      evidenceID: sheet.record.operationID,
      imageSHA256: sheet.record.imageSHA256,
    }));
    must(await call("grouping_stage", { groupingPlanID, groupingDecisions }), "grouping_stage");
    verdicts.push(...groupingDecisions);
    repair = must(await call("grouping_status", { groupingPlanID }), "grouping_status");
  }
  await report("judged", { verdicts, status: repair });
  now = await status();
  const repaired = must(await call("grouping_apply", { groupingPlanID, revision: now.revision }), "grouping_apply");
  now = await status();
  await report("repaired", { apply: repaired, status: now });
  await client.close();
  process.stdout.write(JSON.stringify({ step: "done" }) + "\n");
  process.exit(0);
} catch (error) {
  process.stdout.write(JSON.stringify({ step: "failed", error: String(error?.stack ?? error) }) + "\n");
  await client.close();
  process.exit(1);
}
