// Tests of the page comparer itself: pairs that render the same must compare
// equal, pairs that do not must be reported. Run with: node --test pagecompare.test.mjs
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";

import { loadParsers } from "./compare.mjs";
import { comparePages, keptCommentKind, scriptKind } from "./pagecompare.mjs";

before(loadParsers);

function verdict(a, b, name) {
    return comparePages(a, b, name).differences;
}

const equal = [
    ["white space at the ends of a block", "<p> a </p>", "<p>a</p>"],
    ["runs collapse to one space", "<p>a \n\t b</p>", "<p>a b</p>"],
    ["a line break is a space", "<p>a\nb</p>", "<p>a b</p>"],
    ["white space between blocks", "<div>\n  <p>a</p>\n  <p>b</p>\n</div>", "<div><p>a</p><p>b</p></div>"],
    ["white space before a block after text", "<div>a <p>b</p> c</div>", "<div>a<p>b</p>c</div>"],
    ["white space around br", "<p>a <br> b</p>", "<p>a<br>b</p>"],
    ["a space collapses into the one before an inline element", "a <b> b</b>", "a <b>b</b>"],
    ["a space collapses across a closing inline tag", "<b>a </b> b", "<b>a </b>b"],
    ["white space across a hidden element collapses", "<p>a <script>x()</script> b</p>", "<p>a <script>x()</script>b</p>"],
    ["unquoted and quoted values", '<a href="x" class=\'y\'>t</a>', "<a href=x class=y>t</a>"],
    ["attribute order", '<a href="x" id="y">t</a>', '<a id="y" href="x">t</a>'],
    ["comments are ignored", "<p>a<!-- c -->b</p>", "<p>ab</p>"],
    ["a comment between spaces", "<p>a <!-- c --> b</p>", "<p>a b</p>"],
    ["title collapsed", "<title>\n  A  page\n</title>", "<title>A page</title>"],
    ["table white space", "<table>\n <tr>\n  <td> a </td>\n </tr>\n</table>", "<table><tr><td>a</td></tr></table>"],
    ["list white space", "<ul>\n <li>a\n <li>b\n</ul>", "<ul><li>a<li>b</ul>"],
    ["option text", "<select>\n <option> a </option>\n</select>", "<select><option>a</option></select>"],
    ["the leading line break of pre", "<pre>\na</pre>", "<pre>a</pre>"],
    ["white space after the body", "<body><p>a</p></body>\n\n", "<body><p>a</p></body>"],
    ["redundant script type", '<script type="text/javascript">var a = 1;</script>', "<script>var a=1</script>"],
    ["redundant script language", '<script language="JavaScript">var a = 1;</script>', "<script>var a=1</script>"],
    ["redundant style type", '<style type="text/css">a { color: red }</style>', "<style>a{color:red}</style>"],
    ["redundant stylesheet link type", '<link rel="stylesheet" type="text/css" href="a.css">', "<link rel=stylesheet href=a.css>"],
    ["minified JavaScript", "<script>\n  function f ( a ) { return a + 1 ; }\n</script>", "<script>function f(a){return a+1}</script>"],
    ["JavaScript in an HTML comment", "<script><!--\nvar a = 1;\n//--></script>", "<script><!--\nvar a=1;//--></script>"],
    ["a module", '<script type="module">import a from "b";\nexport  const c = a;</script>', '<script type=module>import a from"b";export const c=a</script>'],
    ["a script that does not parse either way", "<script>var = ;</script>", "<script>var=;</script>"],
    ["entities and characters", "<p>caf&eacute; &amp; &lt;tag&gt;</p>", "<p>café &amp; &lt;tag></p>"],
    ["UTF-8 text", "<p>Grüße, 世界</p>", "<p>Grüße, 世界</p>"],
    ["a line break between wide characters renders as a space", "<p>世\n界</p>", "<p>世 界</p>"],
    ["white space inside an inline-block button", "<button> OK </button>", "<button>OK</button>"],
    ["template content keeps one space", "<template>\n  <b>x</b>\n</template>", "<template> <b>x</b> </template>"],
    ["svg white space between shapes", "<svg>\n  <rect/>\n  <circle/>\n</svg>", "<svg><rect/><circle/></svg>"],
];

const different = [
    ["a space before an inline element", "a <b>b</b>", "a<b>b</b>", /rendered text/],
    ["a space moved into an inline element", "a <b>b</b>", "a<b> b</b>", /rendered text/],
    ["pre keeps its leading space", "<pre> a</pre>", "<pre>a</pre>", /compared exactly/],
    ["pre keeps spaces inside inline elements", "<pre><b>a  b</b></pre>", "<pre><b>a b</b></pre>", /compared exactly/],
    ["textarea is exact", "<textarea>a  b</textarea>", "<textarea>a b</textarea>", /compared exactly/],
    ["white-space set by a style attribute", '<div style="white-space: pre">a  b</div>', '<div style="white-space: pre">a b</div>', /compared exactly/],
    ["a space between inline elements", "<b>a</b> <i>b</i>", "<b>a</b><i>b</i>", /child 2 differs: text " " became <i>/],
    ["a space next to an image", "a <img src=x> b", "a<img src=x>b", /rendered text/],
    ["an attribute value", '<a href="x y">t</a>', '<a href="x">t</a>', /attribute href changed/],
    ["an unquoted value ending in a slash", '<a href="a/">t</a>', "<a href=a />t</a>", /attribute href changed/],
    ["a removed attribute", "<input disabled>", "<input>", /attribute disabled was removed/],
    ["an element renamed", "<b>a</b>", "<strong>a</strong>", /child 1 differs/],
    ["a script type that is not JavaScript", '<script type="text/template"> <b> </script>', '<script type="text/template"><b></script>', /data block/],
    ["JSON-LD", '<script type="application/ld+json">{ "a": 1 }</script>', '<script type="application/ld+json">{"a":1}</script>', /data block/],
    ["a removed non-JavaScript type", '<script type="text/x-template">a</script>', "<script>a</script>", /script kind/],
    ["VBScript type removed", '<script language="vbscript">a</script>', "<script>a</script>", /script kind/],
    ["changed JavaScript", "<script>var a = 1;</script>", "<script>var a=2</script>", /syntax trees differ/],
    ["JavaScript that breaks", "<script>var a = 1\n++b</script>", "<script>var a=1++b</script>", /does not parse/],
    ["changed CSS", "<style>a { color: red }</style>", "<style>a{color:blue}</style>", /canonical forms differ/],
    ["the body of a script with src", '<script src="x.js">{"a": 1}</script>', '<script src=x.js>{"a":1}</script>', /with src/],
    ["a doctype removed (quirks mode)", "<!DOCTYPE html><p>a</p>", "<p>a</p>", /document mode|child 1/],
    ["a byte order mark removed", "\uFEFF<p>a</p>", "<p>a</p>", /byte order mark/],
    ["entity text changed", "<p>&lt;b&gt;</p>", "<p><b></p>", /child 1 differs/],
    ["a line break between wide characters is not dropped", "<p>世\n界</p>", "<p>世界</p>", /rendered text/],
    ["template content loses its space", "<template> <b>x</b></template>", "<template><b>x</b></template>", /#content/],
    ["svg text spaces", "<svg><text>a <tspan>b</tspan></text></svg>", "<svg><text>a<tspan>b</tspan></text></svg>", /rendered text/],
    ["custom element text", "<my-el>a <x-b>b</x-b></my-el>", "<my-el>a<x-b>b</x-b></my-el>", /rendered text/],
];

describe("pairs that must compare equal", () => {
    for (const [name, a, b] of equal)
        test(name, () => assert.deepEqual(verdict(a, b), []));
});

describe("pairs that must differ", () => {
    for (const [name, a, b, what] of different)
        test(name, () => {
            const found = verdict(a, b);
            assert.ok(found.length > 0, "no difference reported");
            assert.ok(found.some((d) => what.test(`${d.path}: ${d.what}`)), JSON.stringify(found, null, 1));
        });
});

describe("comments that must survive", () => {
    test("kinds", () => {
        for (const data of ["[if IE]><p>x<![endif]", "[if !IE]><!", "<![endif]", "[if lt IE 9]>", "[endif]"])
            assert.equal(keptCommentKind(data), "conditional comment", data);
        assert.equal(keptCommentKind("#include virtual=\"/a.html\" "), "server-side include");
        assert.equal(keptCommentKind(" ko foreach: items "), "knockout binding");
        assert.equal(keptCommentKind(" /ko "), "knockout binding");
        assert.equal(keptCommentKind(" a comment "), undefined);
        assert.equal(keptCommentKind(" kosher "), undefined);
    });
    test("their removal is reported", () => {
        const found = verdict("<!--[if IE]><p>x<![endif]--><p>a</p><!-- ko if: a -->b<!-- /ko -->", "<p>a</p>b");
        assert.deepEqual(found.map((d) => d.what), [
            "conditional comment was removed",
            "knockout binding was removed",
            "knockout binding was removed",
        ]);
    });
    test("kept ones are not reported", () => {
        const page = "<!--[if IE]><p>x<![endif]--><p>a</p><!-- ko if: a -->b<!-- /ko -->";
        assert.deepEqual(verdict(page, page), []);
    });
    test("server code in a server page is compared byte for byte", () => {
        const a = '<a href="<?php echo $x ?>" <?php if ($y) echo "class=b" ?>>t</a><% a  b %>';
        const b = '<a href="<?php echo $x ?>" <?php if ($y) echo "class=b">t</a><% a b %>';
        assert.ok(verdict(a, b, "page.php").some((d) => /server code/.test(d.what)));
        assert.deepEqual(verdict(a, a, "page.php"), []);
    });
});

describe("script kinds", () => {
    const cases = [
        [{}, "classic"], [{ type: "" }, "classic"], [{ type: " TEXT/JavaScript " }, "classic"],
        [{ language: "javascript1.2" }, "classic"], [{ language: "" }, "classic"],
        [{ type: "text/template", language: "javascript" }, "data text/template"],
        [{ type: "text/javascript", language: "vbscript" }, "classic"],
        [{ language: "VBScript" }, "vbscript"], [{ type: "module" }, "module"],
        [{ type: "text/javascript; charset=utf-8" }, "data text/javascript; charset=utf-8"],
        [{ type: "application/ld+json" }, "data application/ld+json"],
    ];
    for (const [attrs, kind] of cases)
        test(JSON.stringify(attrs), () => {
            const el = { attrs: Object.entries(attrs).map(([name, value]) => ({ name, value })) };
            assert.equal(scriptKind(el), kind);
        });
});
