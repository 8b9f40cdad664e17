// Page comparer: decides whether a compressed page still does what the
// original did, by parsing both with parse5 (the HTML standard's parser, run
// as a browser without scripting would, so that noscript content is markup)
// and comparing the two documents.
//
// What must be the same:
// - the document: the byte order mark (it decides the encoding), the doctype
//   and the rendering mode it selects (quirks, limited quirks, no quirks);
// - the element tree: the same elements, in the same namespaces and places,
//   with the same attributes and values (attribute order and quoting do not
//   matter, parse5 gives the values). Three removals are allowed because they
//   change nothing: a script's type or language that makes it JavaScript
//   anyway (the script's kind is compared instead: classic, module, VBScript
//   or a data block with its type string), a style element's type "text/css"
//   or empty, and the type "text/css" of a link whose rel names "stylesheet";
// - scripts: JavaScript (by the standard's rules: the type, else "text/" +
//   the language, decides; empty or absent or one of the JavaScript MIME
//   types is a classic script, "module" a module) is compared as acorn syntax
//   trees; when the input does not parse, the output must not parse either
//   (the browser runs neither). Everything else is a data block that scripts
//   read and must stay byte for byte the same (JSON, JSON-LD, templates,
//   import maps, unknown types), and so must the body of a script with a src
//   (the loaded script may read it). VBScript has no parser here: it is
//   listed as not compared;
// - styles: a style element (type absent, empty or "text/css") is compared
//   as the canonical form lightningcss prints; other types byte for byte;
// - text, by the white-space model below.
//
// White-space model. Text is compared as it renders with the default
// style sheet of a browser (author style sheets are not applied; an inline
// style attribute that sets white-space to a preserving value is honoured):
// - exact: inside pre, listing, plaintext, xmp, textarea, iframe, noembed,
//   noframes (raw text), under xml:space="preserve", and below an element
//   whose style attribute sets white-space to pre, pre-wrap, pre-line or
//   break-spaces; the whole subtree is exact;
// - title: collapsed and trimmed (it is shown that way);
// - everywhere else, CSS processing with white-space: normal over each block
//   container's inline content, across inline element boundaries:
//   * a run of space, tab, CR and LF is one space, owned by the text node
//     where the run starts (an inline element's text keeps its own space:
//     "a<b> b</b>" and "a <b>b</b>" differ, "a <b> b</b>" and "a <b>b</b>"
//     do not);
//   * white space at the start of a line is not rendered: at the start of a
//     block container, after a block-level box and after a <br>;
//   * white space at the end of a line is not rendered: at the end of a
//     block container, before a block-level box and before a <br>;
//   * a run that holds a line break renders as one space like any other
//     run, also between East Asian wide characters: that is how Chromium
//     and WebKit lay text out (only some engines drop such a segment break),
//     and the compressor packs every run to one space;
//   * block-level boxes are the elements whose default display is block,
//     list-item or a table part (html, body, div, p, li, td, tr, table,
//     headings, sectioning elements and the like, see blockElements), and
//     inside SVG and MathML every element except the inline text elements
//     of SVG (tspan, textPath, a); atomic inline boxes (img, input, button,
//     select, textarea, video, iframe, object, svg, math and the like)
//     count as visible content in the line and lay out their own content
//     as a block; elements that are never displayed (head, script, style,
//     template, meta, link and the like) are skipped over by the line (the
//     white space on both sides of them collapses together) and their own
//     text is compared as a block of its own; template content is compared
//     as inline content of unknown context (its leading and trailing space
//     kept as one space); every other element (span, a, b, custom elements)
//     is inline.
// Text nodes that render nothing are left out of the comparison, so a white
// space-only text that does not render may appear or disappear.
//
// Comments are ignored (they are removed on purpose), except the ones that
// must survive a compression: conditional comments ("[if IE]>...<![endif]",
// the downlevel-revealed "[if !IE]><!" and "<![endif]" forms), server-side
// include comments ("#include", "#echo" ...), ESI comments and knockout
// bindings ("ko ..." and "/ko"). Their loss, and any change to server code
// blocks ("<? ... ?>", "<% ... %>") in server pages, is reported as a
// difference.
import { compareCss, compareJs, parseJs, parsers, snippet } from "./compare.mjs";

const HTML = "http://www.w3.org/1999/xhtml";
const SVG = "http://www.w3.org/2000/svg";
const MATHML = "http://www.w3.org/1998/Math/MathML";

const blockElements = new Set([
    "html", "body", "address", "blockquote", "center", "dialog", "div", "figure", "figcaption",
    "footer", "form", "header", "hr", "legend", "listing", "main", "p", "plaintext", "pre",
    "search", "xmp", "article", "aside", "h1", "h2", "h3", "h4", "h5", "h6", "hgroup", "nav",
    "section", "dir", "dd", "dl", "dt", "menu", "ol", "ul", "li", "table", "caption", "colgroup",
    "col", "thead", "tbody", "tfoot", "tr", "td", "th", "fieldset", "details", "summary",
    "optgroup", "option", "frameset", "frame",
]);
const hiddenElements = new Set([
    "head", "title", "meta", "link", "base", "basefont", "style", "script", "template", "area",
    "datalist", "param", "rp", "source", "track", "noembed", "noframes",
]);
const atomicElements = new Set([
    "img", "input", "button", "select", "textarea", "video", "audio", "canvas", "iframe", "embed",
    "object", "applet", "meter", "progress", "marquee", "keygen", "svg", "math",
]);
const exactElements = new Set(["pre", "listing", "plaintext", "xmp", "textarea", "iframe", "noembed", "noframes"]);
const svgInlineElements = new Set(["tspan", "textPath", "a", "altGlyph", "tref"]);

const jsTypes = new Set([
    "application/ecmascript", "application/javascript", "application/x-ecmascript",
    "application/x-javascript", "text/ecmascript", "text/javascript", "text/javascript1.0",
    "text/javascript1.1", "text/javascript1.2", "text/javascript1.3", "text/javascript1.4",
    "text/javascript1.5", "text/jscript", "text/livescript", "text/x-ecmascript", "text/x-javascript",
]);
const vbsTypes = new Set(["text/vbscript", "text/vbs"]);

const serverPageExtensions = /\.(php\d?|phtml|asp|aspx|ascx|jsp|cfm)$/i;

function isSpace(ch) {
    return ch === " " || ch === "\t" || ch === "\n" || ch === "\r";
}
function attr(node, name) {
    const a = node.attrs.find((x) => x.name === name && !x.prefix);
    return a === undefined ? undefined : a.value;
}

function trimAscii(s) {
    return s.replace(/^[\t\n\f\r ]+|[\t\n\f\r ]+$/g, "");
}

// ---- the document as this comparer sees it ---------------------------------

// parse5's tree without comments, adjacent texts joined (a removed comment
// joins the texts on both sides). Comments that must survive are collected.
function convert(node, kept) {
    const out = [];
    for (const c of node.childNodes ?? []) {
        const loc = c.sourceCodeLocation;
        if (c.nodeName === "#comment") {
            const kind = keptCommentKind(c.data);
            if (kind) kept.push({ kind, data: c.data, loc });
            continue;
        }
        if (c.nodeName === "#text") {
            const last = out[out.length - 1];
            if (last && last.kind === "text") last.value += c.value;
            else out.push({ kind: "text", value: c.value, loc });
            continue;
        }
        if (c.nodeName === "#documentType") {
            out.push({ kind: "doctype", name: c.name, publicId: c.publicId, systemId: c.systemId, loc });
            continue;
        }
        const el = { kind: "element", name: c.tagName, ns: c.namespaceURI, attrs: c.attrs, loc: loc?.startTag ?? loc };
        el.children = convert(c, kept);
        if (c.content) el.content = convert(c.content, kept);
        out.push(el);
    }
    return out;
}

export function keptCommentKind(data) {
    if (/^\[if\b[^\]]*\]/i.test(data) || /^<!\[endif\]$/i.test(data) || /^\[endif\]$/i.test(data) ||
        /<!\[endif\]$/i.test(data))
        return "conditional comment";
    if (/^#(include|echo|exec|config|fsize|flastmod|printenv|set|if|elif|else|endif)\b/i.test(data))
        return "server-side include";
    if (/^esi\b/i.test(data)) return "ESI comment";
    if (/^\s*\/?ko(\s|$)/.test(data)) return "knockout binding";
    return undefined;
}

// ---- the white-space model -------------------------------------------------

// One line box sequence: the inline content of a block container.
class Flow {
    constructor(open = false) {
        this.open = open; // inline content of unknown context: its ends are kept
        this.lineStart = !open;
        this.pending = null; // { node } of a white-space run not yet placed
        this.previous = ""; // the last rendered character
    }

    text(node) {
        node.rendered = "";
        for (const ch of node.value) {
            if (isSpace(ch)) {
                if (this.pending === null) this.pending = { node };
                continue;
            }
            this.place(ch);
            node.rendered += ch;
            this.lineStart = false;
            this.previous = ch;
        }
    }

    // Puts a pending white-space run before the visible character Next.
    place(next) {
        const p = this.pending;
        this.pending = null;
        if (p === null || this.lineStart) return;
        p.node.rendered += " ";
    }

    atom() {
        this.place("\uFFFC");
        this.lineStart = false;
        this.previous = "\uFFFC";
    }

    lineBreak() {
        this.pending = null;
        this.lineStart = true;
        this.previous = "";
    }

    finish() {
        if (this.open && this.pending !== null && !this.lineStart) this.pending.node.rendered += " ";
        this.pending = null;
    }
}

function preservesWhiteSpace(el) {
    if (el.ns === HTML && exactElements.has(el.name)) return true;
    if (el.attrs.some((a) => a.prefix === "xml" && a.name === "space" && a.value === "preserve")) return true;
    const style = attr(el, "style");
    return style !== undefined && /white-space\s*:\s*(pre|pre-wrap|pre-line|break-spaces)\b/i.test(style);
}

function displayOf(el, parentNs) {
    if ((el.ns === HTML || el.ns === SVG) && (el.name === "script" || el.name === "style")) return "code";
    if (el.ns === HTML) {
        if (el.name === "br") return "br";
        if (el.name === "input" && (attr(el, "type") ?? "").toLowerCase() === "hidden") return "hidden";
        if (blockElements.has(el.name)) return "block";
        if (hiddenElements.has(el.name)) return "hidden";
        if (atomicElements.has(el.name)) return "atom";
        return "inline";
    }
    if (parentNs === HTML) return "atom"; // an svg or math element in HTML content
    if (el.ns === SVG && svgInlineElements.has(el.name)) return "inline";
    return "block";
}

function layout(children, flow, exact, parentNs) {
    for (const n of children) {
        if (n.kind === "text") {
            if (exact) {
                n.rendered = n.value;
                n.exact = true;
                flow.atom();
            } else {
                flow.text(n);
            }
        } else if (n.kind === "element") {
            layoutElement(n, flow, exact, parentNs);
        }
    }
}

function layoutOwn(children, exact, ns, open = false) {
    const flow = new Flow(open);
    layout(children, flow, exact, ns);
    flow.finish();
}

function layoutElement(el, flow, exact, parentNs) {
    const inner = exact || preservesWhiteSpace(el);
    switch (displayOf(el, parentNs)) {
    case "code":
        el.code = true;
        return;
    case "hidden":
        layoutOwn(el.children, inner, el.ns);
        if (el.content) layoutOwn(el.content, inner, el.ns, true);
        return;
    case "block":
        flow.lineBreak();
        layoutOwn(el.children, inner, el.ns);
        flow.lineBreak();
        return;
    case "atom":
        flow.atom();
        layoutOwn(el.children, inner, el.ns);
        return;
    case "br":
        flow.lineBreak();
        return;
    default:
        layout(el.children, flow, inner, el.ns);
    }
}

// ---- scripts and styles ----------------------------------------------------

// What the browser makes of a script element: "classic", "module",
// "vbscript" or "data <type string>".
export function scriptKind(el) {
    let type = attr(el, "type");
    if (type === undefined) {
        const language = attr(el, "language");
        type = language ? `text/${language}` : "";
    }
    const t = trimAscii(type).toLowerCase();
    if (t === "" || jsTypes.has(t)) return "classic";
    if (t === "module") return "module";
    if (vbsTypes.has(t)) return "vbscript";
    return `data ${type}`;
}

function isCssStyle(el) {
    const type = attr(el, "type");
    return type === undefined || type === "" || trimAscii(type).toLowerCase() === "text/css";
}

function textOf(el) {
    return el.children.filter((c) => c.kind === "text").map((c) => c.value).join("");
}

// The attributes to compare, by name; the allowed removals are folded in.
function comparedAttributes(el) {
    const m = new Map();
    for (const a of el.attrs) m.set(a.prefix ? `${a.prefix}:${a.name}` : a.name, a.value);
    if (el.name === "script" && (el.ns === HTML || el.ns === SVG)) {
        const kind = scriptKind(el);
        if (kind === "classic" || kind === "module") {
            m.delete("type");
            m.delete("language");
        }
        m.set("(script kind)", kind);
    } else if (el.name === "style" && el.ns === HTML && isCssStyle(el)) {
        m.delete("type");
    } else if (el.name === "link" && el.ns === HTML) {
        const rel = (attr(el, "rel") ?? "").toLowerCase().split(/[\t\n\f\r ]+/);
        const type = attr(el, "type");
        if (rel.includes("stylesheet") && type !== undefined && trimAscii(type).toLowerCase() === "text/css")
            m.delete("type");
    }
    return m;
}

// ---- comparing -------------------------------------------------------------

function locText(loc) {
    return loc ? `line ${loc.startLine}:${loc.startCol}` : "no position";
}

function describe(n) {
    if (!n) return "nothing";
    if (n.kind === "text") return `text ${JSON.stringify(n.rendered.slice(0, 60))}`;
    if (n.kind === "doctype") return `doctype ${n.name}`;
    return `<${n.name}>`;
}

function segment(el, siblings) {
    const id = attr(el, "id");
    const cls = attr(el, "class");
    let s = el.name;
    if (id) s += `#${id}`;
    else if (cls && cls.trim()) s += `.${cls.trim().split(/\s+/)[0]}`;
    const same = siblings.filter((x) => x.kind === "element" && x.name === el.name);
    if (same.length > 1) s += `[${same.indexOf(el) + 1}]`;
    return s;
}

function firstMismatch(a, b) {
    let i = 0;
    while (i < a.length && i < b.length && a[i] === b[i]) i++;
    return i;
}

class Comparison {
    constructor(limit) {
        this.limit = limit;
        this.differences = [];
        this.notes = [];
        this.omitted = 0;
    }

    report(path, what, input, output) {
        if (this.differences.length >= this.limit) {
            this.omitted++;
            return;
        }
        this.differences.push({ path: path.join(" > ") || "(document)", what, input, output });
    }

    children(a, b, path) {
        const shown = (list) => list.filter((n) => n.kind !== "text" || n.exact || n.rendered !== "");
        const as = shown(a);
        const bs = shown(b);
        for (let i = 0; i < Math.max(as.length, bs.length); i++) {
            const x = as[i];
            const y = bs[i];
            if (!x || !y || x.kind !== y.kind || (x.kind === "element" && (x.name !== y.name || x.ns !== y.ns))) {
                this.report(path, `child ${i + 1} differs: ${describe(x)} became ${describe(y)}`,
                    x ? locText(x.loc) : "", y ? locText(y.loc) : "");
                return;
            }
            if (x.kind === "text") {
                if (x.rendered !== y.rendered) {
                    const at = firstMismatch(x.rendered, y.rendered);
                    this.report([...path, "text()"], x.exact ? "text differs (compared exactly)" : "rendered text differs",
                        `${locText(x.loc)}: ${snippet(x.rendered, at, at)}`, `${locText(y.loc)}: ${snippet(y.rendered, at, at)}`);
                }
            } else if (x.kind === "doctype") {
                if (x.name !== y.name || x.publicId !== y.publicId || x.systemId !== y.systemId)
                    this.report(path, "doctype differs", JSON.stringify(x), JSON.stringify(y));
            } else {
                this.element(x, y, [...path, segment(x, as)]);
            }
        }
    }

    element(x, y, path) {
        const ax = comparedAttributes(x);
        const ay = comparedAttributes(y);
        for (const [name, value] of ax) {
            if (!ay.has(name))
                this.report(path, `attribute ${name} was removed`, `${locText(x.loc)}: ${name}=${JSON.stringify(value)}`, locText(y.loc));
            else if (ay.get(name) !== value)
                this.report(path, `attribute ${name} changed`, `${locText(x.loc)}: ${JSON.stringify(value)}`,
                    `${locText(y.loc)}: ${JSON.stringify(ay.get(name))}`);
        }
        for (const [name, value] of ay)
            if (!ax.has(name))
                this.report(path, `attribute ${name} was added`, locText(x.loc), `${locText(y.loc)}: ${name}=${JSON.stringify(value)}`);
        if (x.code) {
            this.code(x, y, path);
            return;
        }
        this.children(x.children, y.children, path);
        if (x.content || y.content) this.children(x.content ?? [], y.content ?? [], [...path, "#content"]);
    }

    code(x, y, path) {
        const input = textOf(x);
        const output = textOf(y);
        const where = [locText(x.loc), locText(y.loc)];
        if (input === output) return;
        const exactly = (why) => {
            const at = firstMismatch(input, output);
            this.report(path, `${why} changed (must stay byte for byte)`,
                `${where[0]}: ${snippet(input, at, at)}`, `${where[1]}: ${snippet(output, at, at)}`);
        };
        if (x.name === "style") {
            if (!isCssStyle(x)) return exactly("style of another type");
            const verdict = compareCss({ text: input }, output);
            if (verdict.skipped) return exactly("style that does not parse");
            if (verdict.difference) this.report(path, `style: ${verdict.difference}`, where[0], where[1]);
            return;
        }
        if (attr(x, "src") !== undefined) return exactly("body of a script with src");
        const kind = scriptKind(x);
        if (kind === "vbscript") {
            this.notes.push(`${path.join(" > ")} (${where[0]}): VBScript not compared`);
            return;
        }
        if (kind !== "classic" && kind !== "module") return exactly(`script data block (${kind.slice(5)})`);
        const verdict = compareJs({ text: input, module: kind === "module" }, output);
        if (verdict.skipped) {
            if (!parseJs(output, kind === "module").error)
                this.report(path, "script: the input does not parse as JavaScript but the output does", where[0], where[1]);
            else this.notes.push(`${path.join(" > ")} (${where[0]}): script not compared: ${verdict.skipped}`);
            return;
        }
        if (verdict.difference) this.report(path, `script: ${verdict.difference}`, where[0], where[1]);
    }
}

function parseDocument(text) {
    const bom = text.startsWith("\uFEFF");
    const doc = parsers.parse5.parse(bom ? text.slice(1) : text, { sourceCodeLocationInfo: true, scriptingEnabled: false });
    const kept = [];
    const children = convert(doc, kept);
    layoutOwn(children, false, HTML);
    return { bom, mode: doc.mode, children, kept };
}

function compareKeptComments(before, after, c) {
    const key = (k) => k.data.replace(/[\t\n\r ]+/g, " ");
    const remaining = after.map(key);
    let from = 0;
    for (const k of before) {
        const i = remaining.indexOf(key(k), from);
        if (i < 0) {
            c.report([k.kind], `${k.kind} was removed`, `${locText(k.loc)}: ${snippet(k.data, 0, 0)}`, "");
        } else {
            from = i + 1;
        }
    }
}

// The end of the PHP block whose "<?" is at i: the first "?>" outside
// strings, "/* */" comments and heredoc or nowdoc text; a line comment ("//"
// or "#") ends at the line's end or at "?>".
function phpBlockEnd(text, i) {
    const n = text.length;
    let j = i + 2;
    while (j < n) {
        const ch = text[j];
        if (text.startsWith("?>", j)) return j + 2;
        if (ch === "'" || ch === '"' || ch === "`") {
            j++;
            while (j < n && text[j] !== ch) j += text[j] === "\\" ? 2 : 1;
            j++;
        } else if (text.startsWith("/*", j)) {
            const k = text.indexOf("*/", j + 2);
            j = k < 0 ? n : k + 2;
        } else if (text.startsWith("//", j) || (ch === "#" && text[j + 1] !== "[")) {
            while (j < n && text[j] !== "\n" && !text.startsWith("?>", j)) j++;
        } else {
            const heredoc = /<<<[ \t]*(["']?)([A-Za-z_]\w*)\1\r?\n/y;
            heredoc.lastIndex = j;
            const m = heredoc.exec(text);
            if (m) {
                const close = new RegExp(`\\n[ \\t]*${m[2]}(?!\\w)`, "g");
                close.lastIndex = j + m[0].length - 1;
                const e = close.exec(text);
                j = e ? e.index + e[0].length : n;
            } else {
                j++;
            }
        }
    }
    return n;
}

// The server code blocks of a page: "<% ... %>" (its server reads no strings
// there; "<%-- ... --%>" comments whole) and "<? ... ?>" as PHP reads it.
function serverBlocks(text) {
    const blocks = [];
    const start = /<\?(?!xml[\t\n\r ])|<%/g;
    let m;
    while ((m = start.exec(text))) {
        let end;
        if (m[0] === "<%") {
            const comment = text.startsWith("<%--", m.index);
            const k = text.indexOf(comment ? "--%>" : "%>", m.index + 2);
            end = k < 0 ? text.length : k + (comment ? 4 : 2);
        } else {
            end = phpBlockEnd(text, m.index);
        }
        blocks.push(text.slice(m.index, end));
        start.lastIndex = end;
    }
    return blocks;
}

// The tags of a page that its server reads: a name with a prefix ("c:if",
// "jsp:include", "asp:Label") or a CFML tag ("cfset"), and any tag with a
// quoted value holding an expression the server fills in ("${...}",
// "#{...}"): their attributes are not HTML's, and a value written by the
// server may hold spaces, so they must stay as they are. Scripts the server
// runs ("runat=server") follow, whole: their code may be C# or VB.NET.
function serverTags(text) {
    const tag = /<\/?[A-Za-z][\w.:-]*(?:"[^"]*"|'[^']*'|[^'">])*>/g;
    const tags = (text.match(tag) ?? []).filter((t) =>
        /^<\/?(?:[A-Za-z][\w.-]*:|cf[A-Za-z]+[\s/>])/.test(t) || /"[^"]*[$#]\{[^"]*"|'[^']*[$#]\{[^']*'/.test(t));
    const scripts = text.match(/<script\b[^>]*\brunat\s*=\s*["']?server\b[^>]*>[\s\S]*?<\/script/gi) ?? [];
    return [...tags, ...scripts];
}

// Compares one page with its compressed form. Name is the page's file name
// (server pages, by their extension, also have their code blocks compared).
// Returns { differences: [{ path, what, input, output }], omitted,
// notes }.
export function comparePages(inputText, outputText, name = "page.html", limit = 30) {
    const c = new Comparison(limit);
    const a = parseDocument(inputText);
    const b = parseDocument(outputText);
    if (a.bom !== b.bom) c.report([], "byte order mark", String(a.bom), String(b.bom));
    if (a.mode !== b.mode) c.report([], "document mode (quirks) differs", a.mode, b.mode);
    c.children(a.children, b.children, []);
    compareKeptComments(a.kept, b.kept, c);
    if (serverPageExtensions.test(name)) {
        const before = serverBlocks(inputText);
        const after = serverBlocks(outputText);
        for (let i = 0; i < Math.max(before.length, after.length); i++) {
            if (before[i] !== after[i]) {
                c.report(["server code"], `server code block ${i + 1} changed`, snippet(before[i] ?? "", 0, 0),
                    snippet(after[i] ?? "", 0, 0));
                break;
            }
        }
        const tagsBefore = serverTags(inputText);
        const tagsAfter = serverTags(outputText);
        for (let i = 0; i < Math.max(tagsBefore.length, tagsAfter.length); i++) {
            if (tagsBefore[i] !== tagsAfter[i]) {
                c.report(["server code"], `server tag ${i + 1} changed`, snippet(tagsBefore[i] ?? "", 0, 0),
                    snippet(tagsAfter[i] ?? "", 0, 0));
                break;
            }
        }
    }
    return { differences: c.differences, omitted: c.omitted, notes: c.notes };
}
