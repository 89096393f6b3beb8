// DOSBox-X (the WebAssembly build of the `emulators` package) for the
// harness: one emulator after another in this one Node process. Each line of
// standard input is a job, {"bundle", "dir", "conf", "sentinel", "timeout",
// "screen", "log"}: the zip file `bundle` is unpacked into the emulator's file
// system (its working directory, /home/web_user), the configuration's autoexec
// runs, and the run ends when the console prints the sentinel as a line of
// its own (an `exit` in the autoexec fires no event) or after `timeout`
// seconds. Then `dir` holds the file tree as the emulator left it, `screen`
// the console's text (the INT 21h output, as the package passes it: UTF-8)
// and `log` the console's lines with their times. Each job is answered by one
// line on standard output: {"finished", "seconds"}, or {"error"} when the emulator
// itself failed, after which the process ends.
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
const GLUE = path.join(DIST, "wdosbox-x.js");
const WASM = path.join(DIST, "wdosbox-x.wasm");

// The emulator yields to Node.js by Asyncify: the stack is unwound and
// later rewound, which only the build's instrumented functions survive. Its
// time slice (syncSleep, every 24 ms) may fall anywhere, also below a
// function left plain, such as DOS_Terminate: that function then runs on
// while the stack unwinds and again from its start when it is rewound, and
// the emulator fails later in a freed file or a half-done command (a
// RuntimeError, "null function" or "unreachable"). So a slice falls due only
// where every function on the stack is instrumented; elsewhere it waits for
// the next such place, a few instructions on.

// A WebAssembly module read section by section: its functions' bodies by
// index (imported functions first), its exports by name.
function readModule(wasm) {
  let p = 8;
  const uleb = () => {
    let r = 0;
    let shift = 0;
    let x;
    do {
      x = wasm[p++];
      r += (x & 0x7f) * 2 ** shift;
      shift += 7;
    } while (x & 0x80);
    return r;
  };
  const skipName = () => {
    const length = uleb();
    p += length;
  };
  let imported = 0;
  const bodies = new Map();
  const exported = new Map();
  while (p < wasm.length) {
    const id = wasm[p++];
    const size = uleb();
    const end = p + size;
    if (id === 2) {  // imports: function, table, memory, global, tag
      for (let n = uleb(); n > 0; n--) {
        skipName();
        skipName();
        const kind = wasm[p++];
        if (kind === 0) {
          uleb();
          imported++;
        } else if (kind === 1 || kind === 2) {
          if (kind === 1) p++;
          const flags = wasm[p++];
          uleb();
          if (flags & 1) uleb();
        } else {
          p += 1;
          if (kind === 3) p += 1;
          else uleb();
        }
      }
    } else if (id === 7) {
      for (let n = uleb(); n > 0; n--) {
        const length = uleb();
        const name = wasm.toString("latin1", p, p + length);
        p += length;
        const kind = wasm[p++];
        const index = uleb();
        if (kind === 0) exported.set(name, index);
      }
    } else if (id === 10) {
      const count = uleb();
      for (let i = 0; i < count; i++) {
        const length = uleb();
        bodies.set(imported + i, wasm.subarray(p, p + length));
        p += length;
      }
    }
    p = end;
  }
  return {bodies, exported};
}

// The functions of the build that Asyncify instrumented: those that test its
// state for rewinding on entry (global.get STATE; i32.const 2; i32.eq), where
// asyncify_start_unwind (minified in the glue) begins with
// `i32.const 1; global.set STATE`. Empty for a build unlike this one.
function instrumentedFunctions(glue, wasm) {
  const found = new Set();
  const {bodies, exported} = readModule(wasm);
  const name = /_asyncify_start_unwind=wasmExports\["(\w+)"\]/.exec(glue);
  const start = name && bodies.get(exported.get(name[1]));
  if (!start || !start.subarray(0, 4).equals(Buffer.from([0x00, 0x41, 0x01, 0x24]))) {
    return found;
  }
  const mark = Buffer.from([0x23, start[4], 0x41, 0x02, 0x46]);
  for (const [index, body] of bodies) {
    if (body.indexOf(mark) >= 0) found.add(index);
  }
  return found;
}

// The glue's two places for this: its time slice's test, and where any of
// its waits begins to unwind (a time slice, a timed wait, a file's sync).
const SLICE_DUE = "if(!nonSkippable&&now-Module.last_wakeup<24){return}";
const UNWIND = "handleSleep(startAsync){if(ABORT)return;" +
               "if(Asyncify.state===Asyncify.State.Normal){";
const glue = fs.readFileSync(GLUE, "utf8");
const instrumented = instrumentedFunctions(glue, fs.readFileSync(WASM));
if (!glue.includes(SLICE_DUE) || !glue.includes(UNWIND) || instrumented.size === 0) {
  process.stderr.write("dosbox-x: node_modules/emulators is not the build run.js knows " +
                       "(emulators 8.4.2: npm ci in tests/dos/dosbox-x)\n");
  process.exit(3);
}

// Per job: time slices put off to a place where they can fall, and waits
// that unwound below a plain function all the same (a risk, counted).
let slicesPutOff = 0;
let unsafeWaits = 0;

// Whether every wasm function on the stack below this call from the
// emulator is instrumented, read from a stack trace's frames.
function stackInstrumented() {
  const limit = Error.stackTraceLimit;
  Error.stackTraceLimit = Infinity;
  const trace = new Error().stack;
  Error.stackTraceLimit = limit;
  for (const frame of trace.matchAll(/wasm-function\[(\d+)\]/g)) {
    if (!instrumented.has(Number(frame[1]))) return false;
  }
  return true;
}
globalThis.qzSliceMayFall = () => {
  const may = stackInstrumented();
  if (!may) slicesPutOff++;
  return may;
};
globalThis.qzUnwinds = () => {
  if (!stackInstrumented()) unsafeWaits++;
};
{
  // The glue compiled as the package would require it, with both checks in;
  // it finds its wasm beside it as before.
  const Module = require("module");
  const patched = new Module(GLUE, module);
  patched.filename = GLUE;
  patched.paths = Module._nodeModulePaths(DIST);
  const sliceCheck = "if(!nonSkippable&&!globalThis.qzSliceMayFall()){return}";
  patched._compile(glue.replace(SLICE_DUE, SLICE_DUE + sliceCheck)
                       .replace(UNWIND, `${UNWIND}globalThis.qzUnwinds();`),
                   GLUE);
  patched.loaded = true;
  require.cache[GLUE] = patched;
}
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

// A fault inside the WebAssembly surfaces here (outside any promise of the
// job) or in the job itself; the emulator's state is gone with it, and so
// this process ends after its answer.
function fatal(e) {
  toLog(`failed: ${e && e.stack || e}`);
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
  slicesPutOff = unsafeWaits = 0;
  // A copy: a Buffer may be a view of a larger pool, which the emulator
  // would take whole.
  const bundle = new Uint8Array(fs.readFileSync(job.bundle));
  const ci = await emulators.dosboxXNode([bundle,
                                          {dosboxConf: job.conf, jsdosConf: {version: "8"}}]);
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
  toLog(`time slices put off: ${slicesPutOff}; ` +
        `waits unwound below a plain function: ${unsafeWaits}`);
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
      fatal(e);
    }
    clearTimeout(watchdog);
    job = null;
    answer(reply);
  }
}

main();
