// The comparisons both oracles share: JavaScript parsed with acorn and
// compared as syntax trees (positions and raw texts left out), CSS compared
// as the canonical minified form lightningcss prints together with the number
// of its warnings. Each comparison takes the input ({ text, module }) and the
// output text and answers {} when they mean the same, { difference } with a
// short description and context when they do not, or { skipped } when the
// input itself cannot be parsed.
//
// loadParsers() must run first; it fills `parsers` (acorn, lightningcss's
// transform, parse5's parse) and says what to do when they are missing.
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

export const parsers = { acorn: undefined, transform: undefined, parse5: undefined };

export async function loadParsers() {
    try {
        parsers.acorn = await import("acorn");
        parsers.transform = (await import("lightningcss")).transform;
        parsers.parse5 = await import("parse5");
    } catch (e) {
        throw new Error(`the parsers are not installed in ${here}/node_modules (run scripts/setup.sh): ${e.message}`);
    }
}

export function snippet(text, start, end) {
    const s = Math.max(0, start - 40);
    const e = Math.min(text.length, Math.max(end, start) + 40);
    return JSON.stringify(text.slice(s, e));
}

// A script parsed as a classic script (falling back to a module, since some
// inputs only parse that way) or, when `module` is set, as a module.
export function parseJs(text, module) {
    const options = { ecmaVersion: "latest", allowHashBang: true, locations: false };
    if (!module) {
        try {
            return { ast: parsers.acorn.parse(text, { ...options, sourceType: "script" }), module: false };
        } catch {
            // fall through: some inputs only parse as modules
        }
    }
    try {
        return { ast: parsers.acorn.parse(text, { ...options, sourceType: "module" }), module: true };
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

export function compareJs(input, output) {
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
export function outputParses(input, output) {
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
    const result = parsers.transform({ filename: "x.css", code: Buffer.from(text), minify: true, errorRecovery: true });
    return { code: result.code.toString().replace(/\/\*![\s\S]*?\*\/\n?/g, ""), warnings: result.warnings.length };
}

export function compareCss(input, output) {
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
