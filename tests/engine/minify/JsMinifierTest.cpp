/*
 * Checks the JavaScript minifier TJSC: removal of white space and comments, literals, the line
 * breaks that automatic semicolon insertion needs, and optional variable renaming. The overload
 * that takes a TJSC lets a test run several sources through one object. This matters for renaming,
 * because the tests show that handed-out and protected names carry over from one SetSource to the
 * next. The table suites compare exact output with comments removed and renaming off. The TEST
 * blocks cover kept comments, bytes copied as they stand, repeated output, the name generator and
 * renaming.
 */
#include "engine/minify/JsMinifier.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaly {
namespace {

// Uses the caller's object, so state kept from earlier sources, such as names already given out,
// shows in the result.
std::string MinifyJs(TJSC& Js, const std::string& Source) {
    Js.SetSource(Source);
    std::string out;
    Js.GetOutput(out);
    return out;
}

// Builds a fresh minifier for each call. Renaming is never switched on here, and the Passes rows
// keep names such as "b" and "s", so it is off unless it is set.
std::string MinifyJs(const std::string& Source, bool RemoveComments = true) {
    TJSC js;
    js.SetRemoveComments(RemoveComments);
    return MinifyJs(js, Source);
}

struct JsCase {
    const char* Input;
    const char* Output;
};

class JsTable : public ::testing::TestWithParam<JsCase> {};

// Rows from every table below run with comments removed and with no renaming.
TEST_P(JsTable, Minifies) {
    EXPECT_EQ(MinifyJs(GetParam().Input), GetParam().Output);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, JsTable,
    ::testing::Values(JsCase{"", ""}, JsCase{"if (a == b) {\n  x = 1;\n}\n", "if(a==b){x=1;}"},
                      JsCase{"x = 1 / 2", "x=1/2"}, JsCase{"x = /ab+c/g", "x=/ab+c/g"},
                      JsCase{"\n\n  var a = 1 ;\n\n\n  var b = 2\n", "var a=1;var b=2"},
                      JsCase{"a = f(x)\n  .y()\n  [0]", "a=f(x).y()[0]"},
                      JsCase{"var s = \"a  b\" + 'c\\'  d'", "var s=\"a  b\"+'c\\'  d'"},
                      JsCase{"x = 1; // note\ny = 2", "x=1;y=2"},
                      JsCase{"x = 1; /* a */ y = 2", "x=1;y=2"},
                      JsCase{"return /* a */ x", "return x"},
                      JsCase{"foo(a)\n}\nbar()", "foo(a)}\nbar()"}));

// Identifiers, template literals and regular expressions.
INSTANTIATE_TEST_SUITE_P(
    Literals, JsTable,
    ::testing::Values(
        JsCase{"var $x = $(el)", "var $x=$(el)"},
        JsCase{"var caf\xC3\xA9 = 1 ; \xCF\x80 = 2", "var caf\xC3\xA9=1;\xCF\x80=2"},
        JsCase{"var \\u0061b = 1", "var \\u0061b=1"},
        JsCase{"x = `a  ${ b + `c ${ d } e` }  f` ; y = 1", "x=`a  ${ b+`c ${ d } e` }  f`;y=1"},
        JsCase{"x = `a \\` ; ${ {a:1}.a } `", "x=`a \\` ; ${{a:1}.a } `"},
        JsCase{"x = `unclosed ${ a", "x=`unclosed ${ a"}, JsCase{"x = a / b / c", "x=a/b/c"},
        JsCase{"x = (a) / 2 / (b)", "x=(a)/2/(b)"},
        JsCase{"x = a[1] / 2; y = {} / 2", "x=a[1]/2;y={}/2"},
        JsCase{"return /a b/.test(s)", "return /a b/.test(s)"},
        JsCase{"if (x) y = typeof /a b/", "if(x)y=typeof /a b/"},
        JsCase{"x = /[/ ]+/g ; y = /\\/ +/", "x=/[/ ]+/g;y=/\\/ +/"},
        JsCase{"/ a /.exec(s)", "/ a /.exec(s)"}, JsCase{"x = a.return / 2 / b", "x=a.return/2/b"},
        JsCase{"if (a) {}\n/ b /.test(c)", "if(a){}\n/ b /.test(c)"},
        JsCase{"if (a) / b /.test(c)", "if(a)/ b /.test(c)"},
        JsCase{"x = f(a) / 2 / g", "x=f(a)/2/g"},
        JsCase{"x = function () {} / 2 / g", "x=function(){}/2/g"},
        JsCase{"function f() {}\n/ a /.test(b)", "function f(){}\n/ a /.test(b)"},
        JsCase{"x = a++ / 2 / b", "x=a++/2/b"},
        // Keywords are told from names of their length and first letter.
        JsCase{"x = returm / 2 / b + Return / 2 / c", "x=returm/2/b+Return/2/c"},
        JsCase{"x = void /a b/ + veid / 2 / c", "x=void /a b/+veid/2/c"},
        JsCase{"x = 1.5e+3 + .5 + 0x1F + 1_000n", "x=1.5e+3+.5+0x1F+1_000n"}));

// No two tokens run together into different ones.
INSTANTIATE_TEST_SUITE_P(
    NoFusion, JsTable,
    ::testing::Values(JsCase{"a + +b; a - -b; a + ++b; a-- - b", "a+ +b;a- -b;a+ ++b;a-- -b"},
                      JsCase{"1 .toString(); 1.5 .toFixed(); 1..x",
                             "1 .toString();1.5.toFixed();1..x"},
                      JsCase{"x = a / /re/.source", "x=a/ /re/.source"},
                      JsCase{"x = a / /**/ b", "x=a/b"}, JsCase{"x = a < !--b", "x=a< !--b"},
                      JsCase{"x = a-- > b", "x=a-- >b"},
                      JsCase{"x = a < /script>/.source", "x=a< /script>/.source"},
                      JsCase{"return/**/x", "return x"}, JsCase{"x = a ? .5 : 1", "x=a? .5:1"},
                      JsCase{"typeof x === 'y' ; a in b ; a instanceof B",
                             "typeof x==='y';a in b;a instanceof B"}));

// Line breaks that automatic semicolon insertion relies on stay.
INSTANTIATE_TEST_SUITE_P(
    LineBreaks, JsTable,
    ::testing::Values(
        JsCase{"a = b\n++c", "a=b\n++c"}, JsCase{"i++\nj++", "i++\nj++"},
        JsCase{"i++\n(x)", "i++\n(x)"}, JsCase{"i++\n;", "i++;"},
        JsCase{"return\n(x)", "return\n(x)"}, JsCase{"return\n-1", "return\n-1"},
        JsCase{"break\n;", "break\n;"}, JsCase{"throw\n{}", "throw\n{}"},
        JsCase{"a = b\n!c", "a=b\n!c"}, JsCase{"a = b\n~c", "a=b\n~c"},
        JsCase{"a = b\n{c()}", "a=b\n{c()}"}, JsCase{"if (a)\n{\nb()\n}", "if(a){b()}"},
        JsCase{"function f(a)\n{\n}", "function f(a){}"},
        JsCase{"a = b\n/* x\n */ ++c", "a=b\n++c"}, JsCase{"a = b\n(c)", "a=b(c)"},
        JsCase{"a = b\n[c]", "a=b[c]"}, JsCase{"a = b\n+c", "a=b+c"}, JsCase{"a = b\n.c", "a=b.c"},
        // Nothing continues an arrow function with a block body.
        JsCase{"f = () => {}\n[a]", "f=()=>{}\n[a]"},
        JsCase{"f = async x => { await x }\n(y)", "f=async x=>{await x}\n(y)"},
        JsCase{"g(() => {}\n, () => {}\n)", "g(()=>{},()=>{})"},
        // Nor a name declared without a value.
        JsCase{"let a\n[a] = b", "let a\n[a]=b"}, JsCase{"var a = 1, b\n(c)", "var a=1,b\n(c)"},
        JsCase{"var a\n= 1, b\n, c\n;", "var a=1,b,c;"},
        JsCase{"var a = f(x, y)\n(z)", "var a=f(x,y)(z)"}));

// Comments that browsers read in classic scripts.
INSTANTIATE_TEST_SUITE_P(HtmlComments, JsTable,
                         ::testing::Values(JsCase{"<!-- hide\nx = 1\n// -->", "x=1"},
                                           JsCase{"x = 1\n--> end\ny = 2", "x=1\ny=2"},
                                           JsCase{"x = 1 /*\n*/ --> end\ny", "x=1\ny"},
                                           JsCase{"#!/usr/bin/env node\nx = 1",
                                                  "#!/usr/bin/env node\nx=1"}));

// With comments kept, a line comment keeps its break, with CRLF turned into "\n", so the "+ 2"
// after it is not swallowed. A block comment is followed by one space, and an unclosed one runs to
// the end of the text.
TEST(Js, KeptComments) {
    EXPECT_EQ(MinifyJs("// one\r\nfoo()", false), "// one\nfoo()");
    EXPECT_EQ(MinifyJs("a = 1 // c\n+ 2", false), "a=1 // c\n+2");
    EXPECT_EQ(MinifyJs("a = /* c */ 1", false), "a=/* c */ 1");
    EXPECT_EQ(MinifyJs("x = 1 /* unclosed", false), "x=1 /* unclosed");
    EXPECT_EQ(MinifyJs("<!--\nx();\n-->", false), "<!--\nx();\n-->")
        << "a kept \"-->\" stays at the start of its line";
}

// Unlike the CSS minifier, characters outside the scanner's set are copied instead of raising. The
// explicit lengths keep the NUL bytes inside the strings.
TEST(Js, UnknownCharactersAreCopied) {
    EXPECT_EQ(MinifyJs(std::string("a\x01 = b\x7F", 8)), std::string("a\x01=b\x7F", 6));
    EXPECT_EQ(MinifyJs(std::string("a = 1;\0b = 2", 12)), std::string("a=1;\0b=2", 8))
        << "a NUL byte does not end the text";
}

// A second GetOutput on the same source gives the same text as the first.
TEST(Js, GetOutputTwiceGivesTheSameText) {
    TJSC js;
    js.SetSource("x = 1 ;\n\ny = 2");
    std::string first, second;
    js.GetOutput(first);
    js.GetOutput(second);
    EXPECT_EQ(first, "x=1;y=2");
    EXPECT_EQ(second, first);
}

// With renaming on, declared names get generated names in order. The second source on the same
// object reuses "a" for count and gives total the next name, "b", while the property "obj.count"
// stays. Fresh objects start again at "a".
TEST(JsRenaming, PartExamples) {
    TJSC js;
    js.SetVariableRenaming(true);
    EXPECT_EQ(MinifyJs(js, "var count=0; count++;"), "var a=0;a++;");
    EXPECT_EQ(MinifyJs(js, "var total; total = count + obj.count"), "var b;b=a+obj.count");
    TJSC fresh;
    fresh.SetVariableRenaming(true);
    EXPECT_EQ(MinifyJs(fresh, "var x, y"), "var a,b");
    TJSC fresh2;
    fresh2.SetVariableRenaming(true);
    EXPECT_EQ(MinifyJs(fresh2, "var x=1, y=2"), "var a=1,y=2");
}

// Property keys, methods, getters, class and private fields, labels, and names after "." or "?."
// keep their spelling. A shorthand "{count}" is written out as "count:a", so the key survives
// while the value is renamed. Declared names "get", "set" and "target" are kept as well.
TEST(JsRenaming, PropertyNamesStay) {
    struct Case {
        const char* Input;
        const char* Output;
    };
    const Case cases[] = {
        {"var count = {count: 1, x: count.count}; f({count})",
         "var a={count:1,x:a.count};f({count:a})"},
        {"var n; o = {n, m: n, get n() { return n }, n() {}}",
         "var a;o={n:a,m:a,get n(){return a},n(){}}"},
        {"var n; o = {'k': n, [n]: 1, ...n}", "var a;o={'k':a,[a]:1,...a}"},
        {"var n; class C { n = n; static n() {} #n; m() { this.#n } }",
         "var a;class C{n=a;static n(){}#n;m(){this.#n}}"},
        {"var n, m; class C extends D { #x = n\nm() {}\nstatic y\nn(a) { super(m) } }",
         "var b,c;class C extends D{#x=b\nm(){}\nstatic y\nn(a){super(c)}}"},
        {"var n; x = c ? n : {n: n}", "var a;x=c?a:{n:a}"},
        {"var n; switch (x) { case n: { n() } }", "var a;switch(x){case a:{a()}}"},
        {"var n = 1; s = `${n} and ${ {n} }`", "var a=1;s=`${a} and ${{n:a}}`"},
        {"var {p, q: r} = o; f(p, r, q)", "var{p:a,q:b}=o;f(a,b,q)"},
        {"var get, set, outer, i; o = {get x() {}, set x(v) {}}; outer: for (;;) break outer",
         "var get,set,a,b;o={get x(){},set x(v){}};outer:for(;;)break outer"},
        {"var i; if (x) i: { break i } x = i\ni: for (;;) continue i",
         "var a;if(x)i:{break i}x=a\ni:for(;;)continue i"},
        {"var target; if (x) y()", "var target;if(x)y()"},
        {"var n; x = y?.n ?? z; switch (x) { case n: { n() } }",
         "var a;x=y?.n??z;switch(x){case a:{a()}}"},
        {"function f(a, b) { var c = a; return c }", "function f(a,b){var c=a;return c}"},
    };
    // Each case uses a fresh object. Where the source already reads "a", as the parameter of the
    // class method "n(a)" does, the generated names start at "b".
    for (const Case& c : cases) {
        TJSC js;
        js.SetVariableRenaming(true);
        EXPECT_EQ(MinifyJs(js, c.Input), c.Output) << c.Input;
    }
}

// What a module imports and exports keeps its name; a variable named in an
// export of the module's own names is renamed with "as" keeping the export.
TEST(JsRenaming, ModuleNamesStay) {
    struct Case {
        const char* Input;
        const char* Output;
    };
    const Case cases[] = {
        {"var n = 1; export { n }", "var a=1;export{a as n}"},
        {"var n, m; export { n as m, m as default }", "var a,b;export{a as m,b as default}"},
        {"var n, m; export { n, m } from 'x'", "var a,b;export{n,m}from 'x'"},
        {"var n, m; import { n as m } from 'x'", "var a,b;import{n as m}from 'x'"},
        {"var n, d; import d, { n } from 'x'", "var a,b;import b,{n}from 'x'"},
        {"var n; export var m = n, k", "var a;export var m=a,k"},
    };
    // Local names are renamed, but an export list writes "a as n" so the exported name stays.
    // Re-exports with "from", import bindings and names declared by "export var" keep their text,
    // and the generated names skip them.
    for (const Case& c : cases) {
        TJSC js;
        js.SetVariableRenaming(true);
        EXPECT_EQ(MinifyJs(js, c.Input), c.Output) << c.Input;
    }
}

// Switching renaming off leaves names as written but keeps the mapping. Once it is back on,
// "first" is "a" again and the new "second" gets "b", the next name after the one given out
// before.
TEST(JsRenaming, StatePersistsAndCanBeSwitchedOff) {
    TJSC js;
    js.SetVariableRenaming(true);
    EXPECT_EQ(MinifyJs(js, "var first"), "var a");
    js.SetVariableRenaming(false);
    EXPECT_EQ(MinifyJs(js, "var first = second"), "var first=second");
    js.SetVariableRenaming(true);
    EXPECT_EQ(MinifyJs(js, "var second; first = second"), "var b;a=b");
}

// NewName works without renaming switched on. Names run from "a" to "z", then become two
// characters, an upper-case letter followed by "1", as in "A1" and "B1".
TEST(JsRenaming, NameGenerator) {
    TJSC js;
    std::string names;
    for (int i = 0; i < 26; ++i)
        names += js.NewName();
    EXPECT_EQ(names, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(js.NewName(), "A1") << "the 27th name is the first two-character one";
    EXPECT_EQ(js.NewName(), "B1");
    // Protected names are never given out: "do", "if" and "in" fall between.
    std::string all;
    // After 3300 draws none has been "do", "if", "in", "let" or "NaN". No name starts with a
    // digit, which would not be an identifier.
    for (int i = 0; i < 3300; ++i) {
        const std::string name = js.NewName();
        EXPECT_NE(name, "do");
        EXPECT_NE(name, "if");
        EXPECT_NE(name, "in");
        EXPECT_NE(name, "let");
        EXPECT_NE(name, "NaN");
        ASSERT_FALSE(name[0] >= '0' && name[0] <= '9') << name;
    }
}

// Parameter names read in any function become protected for the whole object. The "a" and "b" of f
// push the names for p, q and r to "c", "d" and "e".
TEST(JsRenaming, ParametersBecomeProtected) {
    TJSC js;
    js.SetVariableRenaming(true);
    // "a" and "b" are parameters of f; the declared names skip them.
    EXPECT_EQ(MinifyJs(js, "function f(x, a, b) {} var p, q, r"), "function f(x,a,b){}var c,d,e");
    // The parameters of a function without a name are protected too, also
    // for the pieces of code that come later.
    EXPECT_EQ(MinifyJs(js, "g = function (f, g) {}"), "g=function(f,g){}");
    // Protection holds across sources. f and g, parameters of the anonymous function, are skipped
    // after "e", so s and t get "h" and "i".
    EXPECT_EQ(MinifyJs(js, "var s, t"), "var h,i");
}

// A generated name is never a name the same code reads: renaming must not
// make two variables one.
TEST(JsRenaming, GeneratedNamesAvoidTheWordsOfTheCode) {
    struct Case {
        const char* Input;
        const char* Output;
    };
    const Case cases[] = {
        {"f = function (a) { var p; return a + p }", "f=function(a){var b;return a+b}"},
        {"var p; g = (a) => a + p", "var b;g=(a)=>a+b"},
        {"var p; g = a => a + p", "var b;g=a=>a+b"},
        {"var p; try { x() } catch (a) { p = a }", "var b;try{x()}catch(a){b=a}"},
        {"var p; let a = 1; use(p, a)", "var b;let a=1;use(b,a)"},
        {"var p = a.b + b", "var c=a.b+b"},
        {"var p = o.a; q(p)", "var a=o.a;q(a)"},
    };
    // Names the source reads are skipped, whether parameters, arrow parameters, catch bindings,
    // let bindings or undeclared names. "var p = a.b + b" gives "c" because "a" and "b" both
    // appear. In "var p = o.a" the "a" after "." is a property, so "a" is still given out.
    for (const Case& c : cases) {
        TJSC js;
        js.SetVariableRenaming(true);
        EXPECT_EQ(MinifyJs(js, c.Input), c.Output) << c.Input;
    }
}

} // namespace
} // namespace tessaly
