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

import { compareCss, compareJs, loadParsers, outputParses, parseJs, parsers } from "./compare.mjs";
import { cssFixtures, cssSnippets, jsFixtures, jsSnippets } from "./fixtures.mjs";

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
    walk(parsers.parse5.parse(html));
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
        const tokens = [...parsers.acorn.tokenizer(src, { ecmaVersion: "latest", allowHashBang: true })];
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
