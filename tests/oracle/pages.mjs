// Page equivalence test: compresses the corpus pages, the example site and
// a folder of fixtures with an engine data file through tscmd, then compares
// every input with its output (pagecompare.mjs for pages, the JavaScript and
// CSS comparisons for script and style files).
// Fails on any difference and on any message tscmd writes to standard error
// for a file (engine errors are listed there with the file's path).
//
// Known differences (--known <file>) are faults of the engine that no engine
// file can avoid, listed until they are fixed: one per line, the file's
// label, a tab, text that the difference's path and description contain, a
// tab and the reason; "#" starts a comment line. They are printed as KNOWN
// and do not fail the run, but a listed difference that no longer occurs
// does, so that the list shrinks with every fix.
//
// usage: node pages.mjs --tscmd <tscmd> --engine <Normal.tse> --fixtures <folder>
//            --work <folder> [--corpus <corpus folder>] [--examples <site folder>]
//            [--known <file>]
//        node pages.mjs --pairs <file of "input<TAB>output" lines> [--known <file>]
// Without --corpus and --examples only the fixtures are compressed (an engine
// file that changes pages on purpose is checked on fixtures of its own). A
// missing corpus folder skips the corpus part with a message; everything else
// missing is an error.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { compareCss, compareJs, loadParsers } from "./compare.mjs";
import { comparePages } from "./pagecompare.mjs";

const pageExtensions = /\.(html?|xhtml|shtml|php\d?|phtml|asp|aspx|jsp|cfm)$/i;
const fileExtensions = /\.(css|js|mjs)$/i;

function parseArgs(argv) {
    const args = {};
    for (let i = 0; i < argv.length; i++) {
        const a = argv[i];
        if (!a.startsWith("--") || i + 1 >= argv.length) throw new Error(`bad argument ${a}`);
        args[a.slice(2)] = argv[++i];
    }
    if (args.pairs) return args;
    for (const name of ["tscmd", "engine", "fixtures", "work"])
        if (!args[name]) throw new Error(`missing --${name}`);
    return args;
}

function filesBelow(folder, pattern) {
    const out = [];
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
        const full = path.join(folder, entry.name);
        if (entry.isDirectory()) out.push(...filesBelow(full, pattern));
        else if (pattern.test(entry.name)) out.push(full);
    }
    return out.sort();
}

// Where tscmd puts each entry: below the target, the entry's path after the
// entries' common prefix (which starts as the first entry's folder and may
// end inside a folder name).
function outputPaths(entries, target) {
    const folderOf = (p) => p.slice(0, p.lastIndexOf("/") + 1);
    let prefix = folderOf(entries[0]);
    for (const e of entries.slice(1)) {
        let n = 0;
        while (n < prefix.length && n < e.length && prefix[n] === e[n]) n++;
        prefix = prefix.slice(0, n);
    }
    return entries.map((e) => path.join(target, e.slice(Math.max(prefix.length - 1, 0)).replace(/^\//, "")));
}

// Compresses one group of files into Work/Name; answers the pairs and the
// lines tscmd wrote to standard error, by file.
function compressGroup(args, name, files) {
    const work = path.resolve(args.work, name);
    const list = path.join(work, "list.lst");
    const target = path.join(work, "out");
    fs.rmSync(work, { recursive: true, force: true });
    fs.mkdirSync(work, { recursive: true });
    fs.writeFileSync(list, files.join("\n") + "\n");
    const run = spawnSync(path.resolve(args.tscmd), [path.resolve(args.engine), list, target], {
        encoding: "utf8",
        maxBuffer: 64 << 20,
    });
    if (run.error) throw new Error(`cannot run ${args.tscmd}: ${run.error.message}`);
    const messages = new Map(files.map((f) => [f, []]));
    const stray = [];
    for (const line of run.stderr.split("\n").filter((l) => l.trim() !== "")) {
        const file = files.find((f) => line.startsWith(`${f}: `));
        if (file) messages.get(file).push(line.slice(file.length + 2));
        else stray.push(line);
    }
    if (run.status !== 0) stray.push(`tscmd ended with status ${run.status}`);
    const outputs = outputPaths(files, target);
    return { pairs: files.map((f, i) => ({ input: f, output: outputs[i], messages: messages.get(f) })), stray };
}

function decode(bytes) {
    try {
        return { text: new TextDecoder("utf-8", { fatal: true }).decode(bytes), utf8: true };
    } catch {
        return { text: bytes.toString("latin1"), utf8: false };
    }
}

// Compares one pair of files; answers a list of { what, input, output } plus
// notes.
function comparePair(input, output) {
    if (!fs.existsSync(output)) return { differences: [{ what: `no output file ${output}` }], notes: [] };
    const a = decode(fs.readFileSync(input));
    const b = decode(fs.readFileSync(output));
    if (a.utf8 && !b.utf8) return { differences: [{ what: "the output is not valid UTF-8 any more" }], notes: [] };
    const one = (verdict) => ({
        differences: verdict.difference ? [{ what: verdict.difference }] : [],
        notes: verdict.skipped ? [`not compared: ${verdict.skipped}`] : [],
    });
    if (/\.css$/i.test(input)) return one(compareCss({ text: a.text }, b.text));
    if (/\.m?js$/i.test(input)) return one(compareJs({ text: a.text, module: /\.mjs$/i.test(input) }, b.text));
    const result = comparePages(a.text, b.text, path.basename(input));
    if (result.omitted > 0) result.differences.push({ what: `${result.omitted} more differences not shown` });
    return result;
}

function print(kind, label, d) {
    const where = d.path ? `${d.path}: ` : "";
    let s = `${kind} ${label}: ${where}${d.what}`;
    if (d.input) s += `\n    input:  ${d.input}`;
    if (d.output) s += `\n    output: ${d.output}`;
    console.log(s);
}

function readKnown(file) {
    if (!file) return [];
    return fs.readFileSync(file, "utf8").split("\n").filter((l) => l.trim() !== "" && !l.startsWith("#")).map((l) => {
        const [label, text, reason] = l.split("\t");
        if (!text || !reason) throw new Error(`${file}: a line needs a label, a text and a reason: ${l}`);
        return { label, text, reason, seen: 0 };
    });
}

function checkPairs(pairs, args, counts, known) {
    for (const p of pairs) {
        const result = comparePair(p.input, p.output);
        for (const m of p.messages ?? [])
            result.differences.push({ what: `tscmd reported: ${m}`, message: true });
        for (const d of result.differences) {
            const k = known.find((x) => x.label === p.label && `${d.path ?? ""}: ${d.what}`.includes(x.text));
            if (k) {
                k.seen++;
                counts.known++;
                print("KNOWN", p.label, { ...d, what: `${d.what} (${k.reason})` });
            } else {
                if (d.message) counts.messages++;
                else counts.differences++;
                print("DIFFERENCE", p.label, d);
            }
        }
        for (const n of result.notes) console.log(`NOTE ${p.label}: ${n}`);
        counts.files++;
    }
}

async function main() {
    const args = parseArgs(process.argv.slice(2));
    await loadParsers();
    const started = Date.now();
    const counts = { files: 0, differences: 0, messages: 0, known: 0 };
    const known = readKnown(args.known);
    const notes = [];
    let pairs = [];
    if (args.pairs) {
        pairs = fs.readFileSync(args.pairs, "utf8").split("\n").filter((l) => l.trim() !== "").map((l) => {
            const [input, output] = l.split("\t");
            return { input, output, label: input };
        });
    } else {
        const groups = [];
        if (args.corpus) {
            const pages = path.join(path.resolve(args.corpus), "pages");
            if (fs.existsSync(pages)) groups.push({ name: "corpus", root: pages, files: filesBelow(pages, pageExtensions) });
            else notes.push(`corpus not found at ${pages}: the corpus part is skipped`);
        }
        if (args.examples) {
            const site = path.resolve(args.examples);
            groups.push({ name: "example", root: site, files: filesBelow(site, /./) });
        }
        const fixtures = path.resolve(args.fixtures);
        groups.push({ name: "fixtures", root: fixtures, files: filesBelow(fixtures, /./) });
        for (const g of groups) {
            if (g.files.length === 0) throw new Error(`no files found below ${g.root}`);
            const { pairs: done, stray } = compressGroup(args, g.name, g.files);
            for (const line of stray) {
                counts.messages++;
                console.log(`DIFFERENCE ${g.name}: tscmd: ${line}`);
            }
            for (const p of done) {
                p.label = `${g.name}/${path.relative(g.root, p.input)}`;
            }
            pairs.push(...done.filter((p) => pageExtensions.test(p.input) || fileExtensions.test(p.input)));
        }
    }
    checkPairs(pairs, args, counts, known);
    const labels = new Set(pairs.map((p) => p.label));
    for (const k of known.filter((x) => x.seen === 0 && labels.has(x.label))) {
        counts.differences++;
        console.log(`DIFFERENCE ${k.label}: the known difference "${k.text}" no longer occurs: remove it from ${args.known}`);
    }
    for (const n of notes) console.log(`NOTE: ${n}`);
    const seconds = ((Date.now() - started) / 1000).toFixed(1);
    console.log(
        `page equivalence: ${counts.files} files compared in ${seconds} s, ${counts.differences} differences, ` +
            `${counts.messages} engine messages, ${counts.known} known`);
    process.exitCode = counts.differences === 0 && counts.messages === 0 ? 0 : 1;
}

main().catch((e) => {
    console.error(`page equivalence: ${e.message}`);
    process.exitCode = 1;
});
