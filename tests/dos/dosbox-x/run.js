// DOSBox-X (the WebAssembly build of the `emulators` package) for the
// harness: one emulator after another in this one Node process. Each line of
// standard input is a job, {"bundle", "dir", "conf", "sentinel", "timeout",
// "screen", "log"}: the zip file `bundle` is unpacked into the emulator's file system
// (its working directory, /home/web_user), the configuration's autoexec
// runs, and the run ends when the console prints the sentinel as a line of
// its own (an `exit` in the autoexec fires no event) or after `timeout`
// seconds. Then `dir` holds the file tree as the emulator left it, `screen`
// the console's text (the INT 21h output, as the package passes it: UTF-8)
// and `log` the console's lines with their times. Each job is answered by one line on
// standard output: {"finished", "seconds"}, or {"error"} when the emulator
// failed; after an error in the emulator itself the process ends.
"use strict";

const fs = require("fs");
const path = require("path");
const readline = require("readline");

const MIN_NODE = 18;
if (Number(process.versions.node.split(".")[0]) < MIN_NODE) {
  process.stderr.write(`dosbox-x: Node.js ${process.versions.node} is too old, ` +
                       `${MIN_NODE} or later is needed\n`);
  process.exit(3);
}

// The package and the emulator print through console; standard output is
// the answers' alone, so their text goes to the job's log.
let shown = [];
let started = Date.now();
const stamp = () => `+${((Date.now() - started) / 1000).toFixed(3)} `;
const toLog = (...args) => shown.push(stamp() + args.map(String).join(" ") + "\n");
console.log = console.info = console.warn = console.error = console.debug = toLog;

const DIST = path.join(__dirname, "node_modules", "emulators", "dist");
require(path.join(DIST, "emulators.js"));
const emulators = globalThis.emulators;
emulators.pathPrefix = DIST + "/";

let job = null;

function answer(reply) {
  process.stdout.write(JSON.stringify(reply) + "\n");
}

function writeLog() {
  if (job) {
    fs.writeFileSync(job.log, shown.join(""));
  }
}

// A fault inside the WebAssembly (seen at a program's exit) surfaces here,
// outside any promise of the job; the emulator's state is gone with it.
function fatal(e) {
  toLog(`uncaught: ${e && e.stack || e}`);
  writeLog();
  answer({error: `DOSBox-X failed: ${String(e && e.message || e).slice(0, 300)}`});
  process.exit(1);
}
process.on("uncaughtException", fatal);
process.on("unhandledRejection", fatal);

// The tree's directories and files, read whole before anything is written.
async function readTree(ci, node, rel, dirs, files) {
  for (const child of node.nodes || []) {
    const name = rel ? `${rel}/${child.name}` : child.name;
    if (!rel && child.name === ".jsdos") {
      continue;  // the package's copy of the configuration
    }
    if (child.nodes) {
      dirs.push(name);
      await readTree(ci, child, name, dirs, files);
    } else {
      files.push([name, await ci.fsReadFile(name)]);
    }
  }
}

async function runJob() {
  started = Date.now();
  shown = [];
  // A copy: a Buffer may be a view of a larger pool, which the emulator
  // would take whole.
  const bundle = new Uint8Array(fs.readFileSync(job.bundle));
  const ci = await emulators.dosboxXNode([bundle, {dosboxConf: job.conf, jsdosConf: {version: "8"}}]);
  let screen = "";
  const finished = await new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), job.timeout * 1000);
    ci.events().onStdout((text) => {
      screen += text;
      shown.push(stamp() + text);
      if (screen.split(/\r?\n/).includes(job.sentinel)) {
        clearTimeout(timer);
        resolve(true);
      }
    });
    ci.events().onMessage((kind, ...args) => toLog(`[${kind}]`, ...args));
  });
  const seconds = (Date.now() - started) / 1000;
  const dirs = [];
  const files = [];
  await readTree(ci, await ci.fsTree(), "", dirs, files);
  fs.rmSync(job.dir, {recursive: true, force: true});
  for (const name of ["", ...dirs]) {
    fs.mkdirSync(path.join(job.dir, name), {recursive: true});
  }
  for (const [name, data] of files) {
    fs.writeFileSync(path.join(job.dir, name), data);
  }
  await ci.exit();
  fs.writeFileSync(job.screen, screen);
  writeLog();
  return {finished, seconds};
}

// Reading the tree back takes well under a second; a job that still has no
// answer this long after its timeout has an emulator that stopped answering
// (and a pending promise alone would let Node end without a word).
const READ_BACK_SECONDS = 30;

async function main() {
  for await (const line of readline.createInterface({input: process.stdin})) {
    job = JSON.parse(line);
    const watchdog = setTimeout(() => fatal(new Error("no answer from the emulator")),
                                (job.timeout + READ_BACK_SECONDS) * 1000);
    let reply;
    try {
      reply = await runJob();
    } catch (e) {
      toLog(`failed: ${e && e.stack || e}`);
      writeLog();
      reply = {error: `DOSBox-X failed: ${String(e && e.message || e).slice(0, 300)}`};
    }
    clearTimeout(watchdog);
    job = null;
    answer(reply);
  }
}

main();
