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
process.on("uncaughtException", (e) => {
  toLog(`uncaught: ${e && e.stack || e}`);
  writeLog();
  answer({error: `DOSBox-X failed: ${String(e && e.message || e).slice(0, 300)}`});
  process.exit(1);
});

async function writeTree(ci, node, dir, rel) {
  for (const child of node.nodes || []) {
    const name = rel ? `${rel}/${child.name}` : child.name;
    if (!rel && child.name === ".jsdos") {
      continue;  // the package's copy of the configuration
    }
    if (child.nodes) {
      fs.mkdirSync(path.join(dir, name), {recursive: true});
      await writeTree(ci, child, dir, name);
    } else {
      fs.writeFileSync(path.join(dir, name), await ci.fsReadFile(name));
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
  ci.pause();
  const tree = await ci.fsTree();
  fs.rmSync(job.dir, {recursive: true, force: true});
  fs.mkdirSync(job.dir, {recursive: true});
  await writeTree(ci, tree, job.dir, "");
  await ci.exit();
  fs.writeFileSync(job.screen, screen);
  writeLog();
  return {finished, seconds};
}

async function main() {
  for await (const line of readline.createInterface({input: process.stdin})) {
    job = JSON.parse(line);
    let reply;
    try {
      reply = await runJob();
    } catch (e) {
      toLog(`failed: ${e && e.stack || e}`);
      writeLog();
      reply = {error: `DOSBox-X failed: ${String(e && e.message || e).slice(0, 300)}`};
    }
    job = null;
    answer(reply);
  }
}

main();
