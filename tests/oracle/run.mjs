// Equivalence oracle for the minifiers: every style sheet and script of the
// corpus pages (inline code), the corpus assets, Debian's JavaScript libraries
// and the fixtures of fixtures.mjs are minified by the C++ minifiers (through
// tessaly_minify_tool), with comments removed and with comments kept, and
// input and output are compared with real parsers: JavaScript with acorn
// (syntax trees without positions and raw texts; the JavaScript fixtures also
// in variants with white space and comments put between their tokens), CSS
// with lightningcss (the minified canonical forms and the number of
// warnings). JavaScript minified with variable renaming must still parse. Any
// difference fails the run, with the file name and a short context.
//
// usage: node run.mjs --tool <tessaly_minify_tool> --corpus <corpus folder> --work <folder>
// A missing corpus folder skips the corpus part with a message; everything
// else missing is an error.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { cssFixtures, cssSnippets, jsFixtures, jsSnippets } from "./fixtures.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

// The parsers, loaded by main(): a missing node_modules folder is reported
// with what to do about it.
let acorn;
let transform;
let parseHtml;

async function loadParsers() {
    try {
        acorn = await import("acorn");
        ({ transform } = await import("lightningcss"));
        ({ parse: parseHtml } = await import("parse5"));
    } catch (e) {
        throw new Error(`the parsers are not installed in ${here}/node_modules (run scripts/setup.sh): ${e.message}`);
    }
}

function parseArgs(argv) {
    const args = {};
    for (let i = 0; i < argv.length; i += 2) {
        if (!argv[i].startsWith("--") || i + 1 >= argv.length)
            throw new Error(`bad argument ${argv[i]}`);
        args[argv[i].slice(2)] = argv[i + 1];
    }
    for (const name of ["tool", "corpus", "work"])
        if (!args[name]) throw new Error(`missing --${name}`);
    return args;
}

// ---- collecting the inputs -------------------------------------------------

const jsTypes = new Set([
    "", "text/javascript", "application/javascript", "application/x-javascript",
    "text/ecmascript", "application/ecmascript", "text/jscript", "text/livescript",
    "text/x-javascript", "text/x-ecmascript", "module",
    "text/javascript1.0", "text/javascript1.1", "text/javascript1.2", "text/javascript1.3",
    "text/javascript1.4", "text/javascript1.5",
]);

function attribute(node, name) {
    const a = (node.attrs || []).find((x) => x.name === name);
    return a === undefined ? undefined : a.value;
}

function textOf(node) {
    return (node.childNodes || []).map((c) => c.value || "").join("");
}

// The JavaScript and CSS of one page: scripts without src whose type is
// JavaScript (a "module" type is a module) and style elements.
function extractFromPage(html) {
    const found = [];
    const walk = (node) => {
        if (node.nodeName === "script" && attribute(node, "src") === undefined) {
            const type = (attribute(node, "type") ?? "").split(";")[0].trim().toLowerCase();
            const language = (attribute(node, "language") ?? "").toLowerCase();
            const isJs = jsTypes.has(type) && !(type === "" && language.includes("vbs"));
            if (isJs) found.push({ kind: "js", module: type === "module", text: textOf(node) });
        } else if (node.nodeName === "style") {
            found.push({ kind: "css", text: textOf(node) });
        }
        for (const child of node.childNodes || []) walk(child);
        if (node.content) walk(node.content);
    };
    walk(parseHtml(html));
    return found.filter((f) => f.text.trim() !== "");
}

function filesBelow(folder, extensions) {
    const out = [];
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
        const full = path.join(folder, entry.name);
        if (entry.isDirectory()) out.push(...filesBelow(full, extensions));
        else if (extensions.includes(path.extname(entry.name))) out.push(full);
    }
    return out.sort();
}

function collectInputs(args, notes) {
    const inputs = [];
    const corpus = path.resolve(args.corpus);
    if (fs.existsSync(corpus)) {
        const pages = path.join(corpus, "pages");
        const assets = path.join(corpus, "assets");
        if (!fs.existsSync(pages) || !fs.existsSync(assets))
            throw new Error(`corpus at ${corpus} has no pages/ or assets/ folder`);
        for (const file of filesBelow(pages, [".html", ".htm"])) {
            const html = fs.readFileSync(file, "utf8");
            extractFromPage(html).forEach((piece, i) =>
                inputs.push({ ...piece, origin: `${path.relative(corpus, file)} #${i + 1} (${piece.kind})` }));
        }
        for (const file of filesBelow(assets, [".js", ".css"]))
            inputs.push({
                kind: file.endsWith(".css") ? "css" : "js",
                origin: path.relative(corpus, file),
                text: fs.readFileSync(file, "utf8"),
            });
    } else {
        notes.push(`corpus not found at ${corpus}: the corpus part is skipped`);
    }
    // Debian's JavaScript libraries (scripts/setup.sh installs them).
    const debian = [
        "/usr/share/javascript/jquery/jquery.js",
        "/usr/share/javascript/bootstrap/js/bootstrap.js",
        "/usr/share/javascript/bootstrap/css/bootstrap.css",
        "/usr/share/javascript/bootstrap/css/bootstrap-theme.css",
    ];
    for (const file of debian) {
        if (!fs.existsSync(file))
            throw new Error(`${file} is missing: run scripts/setup.sh (packages libjs-jquery, libjs-bootstrap)`);
        inputs.push({ kind: file.endsWith(".css") ? "css" : "js", origin: file, text: fs.readFileSync(file, "utf8") });
    }
    for (const f of jsFixtures)
        inputs.push({ kind: "js", module: !!f.module, origin: `fixture js: ${f.name}`, text: f.code, fixture: true });
    for (const f of cssFixtures)
        inputs.push({ kind: "css", origin: `fixture css: ${f.name}`, text: f.code, fixture: true });
    jsSnippets.forEach((code, i) =>
        inputs.push({ kind: "js", origin: `js snippet ${i + 1}: ${JSON.stringify(code)}`, text: code, fixture: true }));
    cssSnippets.forEach((code, i) =>
        inputs.push({ kind: "css", origin: `css snippet ${i + 1}: ${JSON.stringify(code)}`, text: code, fixture: true }));
    inputs.push(...mutatedFixtures(inputs.filter((x) => x.fixture && x.kind === "js" && !x.module)));
    return inputs;
}

// Variants of the JavaScript fixtures with white space, line breaks and
// comments put between random tokens (the same every run); those that still
// parse join the inputs. Where a line break changes how the input itself
// parses, the output must follow.
function mutatedFixtures(fixtures) {
    let seed = 12345;
    const random = (n) => {
        seed = (seed * 1103515245 + 12345) & 0x7fffffff;
        return seed % n;
    };
    const fillers = [" ", "\n", "  ", "/*c*/", "/*\n*/", "\t", " \n ", "//c\n", "\r\n"];
    const variants = [];
    for (const fixture of fixtures) {
        const src = fixture.text;
        const tokens = [...acorn.tokenizer(src, { ecmaVersion: "latest", allowHashBang: true })];
        for (let round = 0; round < 20; round++) {
            let text = "";
            let last = 0;
            for (const t of tokens) {
                text += src.slice(last, t.start);
                if (random(4) === 0) text += fillers[random(fillers.length)];
                text += src.slice(t.start, t.end);
                last = t.end;
            }
            text += src.slice(last);
            if (parseJs(text, false).error) continue;
            variants.push({ kind: "js", origin: `${fixture.origin}, variant ${round + 1}: ${JSON.stringify(text)}`, text });
        }
    }
    return variants;
}

// ---- running the minifiers -------------------------------------------------

function minifyAll(args, inputs, variant) {
    const work = path.resolve(args.work, variant.name);
    fs.rmSync(work, { recursive: true, force: true });
    fs.mkdirSync(work, { recursive: true });
    const lines = inputs.map((input, i) => {
        const base = path.join(work, `${String(i).padStart(5, "0")}.${input.kind}`);
        fs.writeFileSync(base, input.text);
        return `${input.kind}\t${base}\t${base}.min`;
    });
    const list = path.join(work, "jobs.txt");
    fs.writeFileSync(list, lines.join("\n") + "\n");
    execFileSync(path.resolve(args.tool), [...variant.options, "--batch", list], { stdio: "inherit" });
    return inputs.map((input, i) => {
        const out = path.join(work, `${String(i).padStart(5, "0")}.${input.kind}.min`);
        const errorFile = `${out}.error`;
        return {
            output: fs.readFileSync(out, "utf8"),
            error: fs.existsSync(errorFile) ? fs.readFileSync(errorFile, "utf8") : undefined,
        };
    });
}

// ---- comparing -------------------------------------------------------------

function snippet(text, start, end) {
    const s = Math.max(0, start - 40);
    const e = Math.min(text.length, Math.max(end, start) + 40);
    return JSON.stringify(text.slice(s, e));
}

function parseJs(text, module) {
    const options = { ecmaVersion: "latest", allowHashBang: true, locations: false };
    if (!module) {
        try {
            return { ast: acorn.parse(text, { ...options, sourceType: "script" }), module: false };
        } catch {
            // fall through: some inputs only parse as modules
        }
    }
    try {
        return { ast: acorn.parse(text, { ...options, sourceType: "module" }), module: true };
    } catch (e) {
        return { error: e };
    }
}

const ignoredKeys = new Set(["start", "end", "loc", "range", "raw"]);

// The first place where two syntax trees differ: a path and the two nodes
// around it, or undefined when they are the same.
function firstDifference(a, b, trail = [], nodeA = a, nodeB = b) {
    if (a instanceof RegExp || b instanceof RegExp)
        return String(a) === String(b) ? undefined : { trail, nodeA, nodeB };
    if (typeof a === "bigint" || typeof b === "bigint")
        return String(a) === String(b) ? undefined : { trail, nodeA, nodeB };
    if (a === null || b === null || typeof a !== "object" || typeof b !== "object")
        return Object.is(a, b) ? undefined : { trail, nodeA, nodeB };
    if (Array.isArray(a) !== Array.isArray(b)) return { trail, nodeA, nodeB };
    const isNode = typeof a.type === "string";
    const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
    if (Array.isArray(a) && a.length !== b.length) return { trail: [...trail, "length"], nodeA, nodeB };
    for (const key of keys) {
        if (isNode && ignoredKeys.has(key)) continue;
        const d = firstDifference(a[key], b[key], [...trail, key], isNode ? a : nodeA, isNode ? b : nodeB);
        if (d) return d;
    }
    return undefined;
}

function compareJs(input, output) {
    const before = parseJs(input.text, input.module);
    if (before.error) return { skipped: `input does not parse: ${before.error.message}` };
    const after = parseJs(output, before.module);
    if (after.error) {
        const pos = after.error.pos ?? 0;
        return { difference: `output does not parse (${after.error.message}): ${snippet(output, pos, pos)}` };
    }
    const d = firstDifference(before.ast, after.ast);
    if (!d) return {};
    return {
        difference:
            `syntax trees differ at ${d.trail.join(".")}\n` +
            `    input:  ${snippet(input.text, d.nodeA.start ?? 0, d.nodeA.end ?? 0)}\n` +
            `    output: ${snippet(output, d.nodeB.start ?? 0, d.nodeB.end ?? 0)}`,
    };
}

// Whether the output parses (as the input does).
function outputParses(input, output) {
    const before = parseJs(input.text, input.module);
    if (before.error) return { skipped: `input does not parse: ${before.error.message}` };
    const after = parseJs(output, before.module);
    if (!after.error) return {};
    const pos = after.error.pos ?? 0;
    return { difference: `output does not parse (${after.error.message}): ${snippet(output, pos, pos)}` };
}

// The minified form lightningcss prints, without the "/*!" comments it keeps
// (comments change nothing), and the number of its warnings: invalid parts
// are dropped by error recovery, and the same number must be dropped from
// input and output (the messages may differ, as when "*zoom:1;}" loses its
// ";").
function canonicalCss(text) {
    const result = transform({ filename: "x.css", code: Buffer.from(text), minify: true, errorRecovery: true });
    return { code: result.code.toString().replace(/\/\*![\s\S]*?\*\/\n?/g, ""), warnings: result.warnings.length };
}

function compareCss(input, output) {
    let before;
    try {
        before = canonicalCss(input.text);
    } catch (e) {
        return { skipped: `input does not parse: ${e.message}` };
    }
    let after;
    try {
        after = canonicalCss(output);
    } catch (e) {
        return { difference: `output does not parse (${e.message})` };
    }
    if (before.code !== after.code) {
        let i = 0;
        while (i < before.code.length && before.code[i] === after.code[i]) i++;
        return {
            difference:
                `canonical forms differ\n    input:  ${snippet(before.code, i, i)}\n    output: ${snippet(after.code, i, i)}`,
        };
    }
    if (before.warnings !== after.warnings)
        return { difference: `parser warnings differ: ${before.warnings} for the input, ${after.warnings} for the output` };
    return {};
}

// ---- main ------------------------------------------------------------------

async function main() {
    const args = parseArgs(process.argv.slice(2));
    await loadParsers();
    const notes = [];
    const inputs = collectInputs(args, notes);
    const variants = [
        { name: "plain", options: ["--break-style", "2"] },
        { name: "comments-kept", options: ["--keep-comments", "--break-style", "0"] },
        // Renaming is not sound across scopes by design; its output must still parse.
        { name: "renaming", options: ["--rename"], parseOnly: true },
    ];
    let differences = 0;
    let compared = 0;
    const skipped = [];
    for (const variant of variants) {
        const selected = variant.parseOnly ? inputs.filter((x) => x.kind === "js") : inputs;
        const results = minifyAll(args, selected, variant);
        selected.forEach((input, i) => {
            const { output, error } = results[i];
            let verdict;
            if (error !== undefined)
                verdict = { difference: `the minifier failed: ${error}` };
            else if (variant.parseOnly)
                verdict = outputParses(input, output);
            else
                verdict = input.kind === "js" ? compareJs(input, output) : compareCss(input, output);
            if (verdict.skipped && input.fixture)
                verdict = { difference: `fixture ${verdict.skipped}` };
            if (verdict.skipped) {
                if (variant === variants[0]) skipped.push(`${input.origin}: ${verdict.skipped}`);
                return;
            }
            compared++;
            if (verdict.difference) {
                differences++;
                console.log(`DIFFERENCE [${variant.name}] ${input.origin}: ${verdict.difference}`);
            }
        });
    }
    for (const s of skipped) console.log(`not compared (the input itself is not valid): ${s}`);
    for (const n of notes) console.log(`NOTE: ${n}`);
    const bytes = inputs.reduce((n, x) => n + x.text.length, 0);
    console.log(
        `minify oracle: ${inputs.length} inputs (${(bytes / 1e6).toFixed(1)} MB), ` +
            `${compared} comparisons, ${differences} differences`);
    process.exitCode = differences === 0 ? 0 : 1;
}

main().catch((e) => {
    console.error(`minify oracle: ${e.message}`);
    process.exitCode = 1;
});
