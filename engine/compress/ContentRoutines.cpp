// The built-in content routines: they hand the code inside script and style
// elements, or a whole script or style file, to the minifiers. Each reads
// Source from Position on, appends one custom node holding the text to write
// out unchanged, and moves Position past what it consumed so that the parser
// resumes after it. When a minifier fails, the failure is recorded and the
// node keeps the code as it was.
#include "engine/compress/Compressor.h"

#include "engine/markup/TextCompare.h"
#include "engine/minify/CssMinifier.h"
#include "engine/minify/VbsMinifier.h"

namespace tessaly {

namespace {

// Wrapping of minified code that was found inside an HTML comment. Style
// code gets no closer: CSS has no "//" comment, so "//-->" would open a rule
// that swallows whatever follows, and the "-->" of the input is still there
// (after the code of a style element, inside the code of a style file).
constexpr std::string_view wrapOpen = "<!--\n";
constexpr std::string_view wrapClose = "//-->";

bool isLineBreak(char C) {
    return C == '\n' || C == '\r';
}

std::string wrapStyle(std::string Code, bool Wrapped) {
    return Wrapped ? std::string(wrapOpen) + Code : Code;
}

} // namespace

std::string TCompressor::EndTagText() const {
    const TNode* tag = CurrentNode;
    while (tag != nullptr && tag->NodeType() != ntTag)
        tag = tag->Prev;
    return tag != nullptr ? "/" + tag->Name : std::string();
}

std::int32_t TCompressor::ScanForEndTag(std::int32_t From, const std::string& EndText) const {
    const auto endLength = static_cast<std::int32_t>(EndText.size());
    // Only a "<" can start the end tag: find jumps from one to the next.
    std::size_t at = static_cast<std::size_t>(std::max(From, 1) - 1);
    while ((at = Source.find('<', at)) < static_cast<std::size_t>(Size)) {
        const auto p = static_cast<std::int32_t>(at) + 1;
        if (SameTextLI(Source, EndText, p + 1, 1, endLength))
            return p;
        ++at;
    }
    return Size + 1;
}

TCompressor::TContentSpan TCompressor::ScanElementContent(bool StartAfterLine) const {
    const std::string endText = EndTagText();
    TContentSpan span{Position, ScanForEndTag(Position, endText), false};
    // Only a "<!--" that opens the content (after white space) hides it from
    // old browsers; one further on belongs to the code (a JavaScript line
    // comment, a CSS token, text in a string), and the code before it must
    // not be dropped.
    std::int32_t openPos = Position;
    while (openPos < span.Stop && IsWhiteSpace(Source[openPos - 1]))
        ++openPos;
    if (openPos + 3 >= span.Stop ||
        Source.compare(static_cast<std::size_t>(openPos - 1), 4, "<!--") != 0)
        return span;
    if (!StartAfterLine) {
        span.Start = openPos + 4;
        span.Wrapped = true;
    } else {
        // The rest of the "<!--" line is dropped; the content starts at its
        // line break. Without a line break before the end tag the whole
        // content is one line that a browser reads as a comment, and it is
        // handed on as it stands.
        std::int32_t lineBreak = openPos + 4;
        while (lineBreak < span.Stop && !isLineBreak(Source[lineBreak - 1]))
            ++lineBreak;
        if (lineBreak >= span.Stop)
            return span;
        span.Start = lineBreak;
        span.Wrapped = true;
    }
    span.Stop = ScanForEndTag(span.Start, endText);
    return span;
}

void TCompressor::AppendContentNode(std::string Text) {
    TNode* node = NewNode();
    node->SetNodeType(ntCustom);
    node->SetFlags(node->Flags() | RoutineOutput);
    node->Name = std::move(Text);
    AppendAfterCursor(CurrentNode, node);
}

std::string TCompressor::Minify(TMinifier Kind, std::string_view Code) {
    std::string out;
    try {
        switch (Kind) {
        case TMinifier::JavaScript:
            JsMinifier.SetRemoveComments(RemoveComments);
            JsMinifier.SetSource(Code);
            JsMinifier.GetOutput(out);
            break;
        case TMinifier::VBScript: {
            TVBSC vbs;
            vbs.SetRemoveComments(RemoveComments);
            vbs.SetSource(Code);
            vbs.GetOutput(out);
            break;
        }
        case TMinifier::Css: {
            TCSSC css;
            css.SetRemoveComments(RemoveComments);
            css.SetBreakStyle(CurrentSet != nullptr ? CurrentSet->CssBreakStyle : 0);
            css.SetSource(Code);
            css.GetOutput(out);
            break;
        }
        }
    } catch (const std::exception&) {
        ReportCode(Kind == TMinifier::JavaScript ? ecJScriptFailure
                   : Kind == TMinifier::VBScript ? ecVBScriptFailure
                                                 : ecCSSFailure);
        return std::string(Code);
    }
    return out;
}

std::string TCompressor::Wrap(std::string Code, bool Wrapped) {
    if (!Wrapped)
        return Code;
    std::string out;
    out.reserve(Code.size() + wrapOpen.size() + wrapClose.size());
    out += wrapOpen;
    out += Code;
    out += wrapClose;
    return out;
}

void TCompressor::ScriptHandlerRoutine() {
    const std::int32_t stop = ScanForEndTag(Position, EndTagText());
    if (stop - Position <= 0)
        return;
    AppendContentNode(Source.substr(static_cast<std::size_t>(Position - 1),
                                    static_cast<std::size_t>(stop - Position)));
    Position = stop;
}

void TCompressor::JScriptRoutine() {
    const TContentSpan span = ScanElementContent(true);
    const std::int32_t n = span.Stop - span.Start;
    if (n <= 0)
        return;
    const std::string_view code(Source.data() + span.Start - 1, static_cast<std::size_t>(n));
    AppendContentNode(Wrap(Minify(TMinifier::JavaScript, code), span.Wrapped));
    Position = span.Stop;
}

void TCompressor::CommentedContentRoutine(TMinifier Kind) {
    const TContentSpan span = ScanElementContent(false);
    std::int32_t n = span.Stop - span.Start;
    if (span.Wrapped && n > 4) {
        // The content ends right before the last "-->" that closes the
        // comment; what follows it is parsed again as text. Without a "-->"
        // the whole content is code (a ">" alone may be a child combinator
        // or a comparison).
        const std::string_view content(Source.data() + span.Start - 1, static_cast<std::size_t>(n));
        const std::size_t close = content.rfind("-->");
        if (close != std::string_view::npos)
            n = static_cast<std::int32_t>(close);
    }
    if (n <= 0)
        return;
    const std::string_view code(Source.data() + span.Start - 1, static_cast<std::size_t>(n));
    std::string out = Minify(Kind, code);
    AppendContentNode(Kind == TMinifier::Css ? wrapStyle(std::move(out), span.Wrapped) : out);
    Position = span.Start + n;
}

void TCompressor::FileRoutine(TMinifier Kind) {
    std::int32_t start = Position;
    while (start <= Size && IsWhiteSpace(Source[start - 1]))
        ++start;
    bool wrapped = false;
    if (Source.compare(static_cast<std::size_t>(std::min(start, Size + 1) - 1), 4, "<!--") == 0) {
        wrapped = true;
        start += 4;
        if (Kind == TMinifier::JavaScript)
            while (start <= Size && !isLineBreak(Source[start - 1]))
                ++start;
    }
    const std::string_view code =
        start <= Size ? std::string_view(Source).substr(static_cast<std::size_t>(start - 1))
                      : std::string_view();
    std::string out = Minify(Kind, code);
    AppendContentNode(Kind == TMinifier::Css ? wrapStyle(std::move(out), wrapped)
                                             : Wrap(std::move(out), wrapped));
    Position = Size + 1;
}

void TCompressor::RunBuiltIn(TBuiltInRoutine Routine) {
    switch (Routine) {
    case brScriptHandler:
        ScriptHandlerRoutine();
        break;
    case brJScript:
        JScriptRoutine();
        break;
    case brVBScript:
        CommentedContentRoutine(TMinifier::VBScript);
        break;
    case brCSS:
        CommentedContentRoutine(TMinifier::Css);
        break;
    case brFJScript:
        FileRoutine(TMinifier::JavaScript);
        break;
    case brFVBScript:
        FileRoutine(TMinifier::VBScript);
        break;
    case brFCSS:
        FileRoutine(TMinifier::Css);
        break;
    }
}

} // namespace tessaly
