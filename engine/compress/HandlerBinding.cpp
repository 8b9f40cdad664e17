// Binding of handler names to what runs: a built-in content routine, a
// procedure of the compiled script (with exactly the declaration its kind of
// handler needs), or nothing. Names that cannot be bound are reported and
// leave their slot empty.
#include "engine/compress/Compressor.h"

#include "engine/markup/TextCompare.h"

#include <array>

namespace tessaly {

namespace {

// Declarations a script procedure must have for each kind of handler.
constexpr std::string_view preTagDeclaration = "BOOLEAN @STRING !LONGINT";
// Each declaration is compared with the procedure's exported declaration as a whole string, case
// included, so even a one-character difference makes the binding fail.
constexpr std::string_view sourceDeclaration = "0 @STRING !LONGINT";
constexpr std::string_view preFileDeclaration = "0 !STRING !LONGINT";
constexpr std::string_view plainDeclaration = "0";

// Which built-in names a handler may use instead of a procedure.
constexpr std::int32_t noRoutines = 0;
// These are bit flags tested with "&", so a built-in marked with both, like _ScriptHandler (value
// 3), is accepted for content and file handlers alike.
constexpr std::int32_t contentRoutines = 1; // pre-tag, post-tag, OnParseContent
constexpr std::int32_t fileRoutines = 2;    // pre-file, post-file, post-parse, post-optimize

struct BuiltInName {
    std::string_view Name;
    TBuiltInRoutine Routine;
    std::int32_t Kinds;
};

// A name's Kinds must share a bit with the handler's allowance; for example, "_jscript" binds for
// a post-tag handler (1 & 1) but not for a pre-file handler (1 & 2 is 0).
constexpr std::array<BuiltInName, 7> builtInNames{{
    {"_ScriptHandler", brScriptHandler, contentRoutines | fileRoutines},
    {"_JScript", brJScript, contentRoutines},
    {"_VBScript", brVBScript, contentRoutines},
    {"_CSS", brCSS, contentRoutines},
    {"_FJScript", brFJScript, fileRoutines},
    {"_FVBScript", brFVBScript, fileRoutines},
    {"_FCSS", brFCSS, fileRoutines},
}};

} // namespace

// Writes Slot only on Bound, so callers must clear it beforehand to avoid keeping an old binding.
TCompressor::TBindResult TCompressor::BindHandlerName(const std::string& Name,
                                                      std::string_view Declaration,
                                                      std::int32_t BuiltIns,
                                                      HandlerSlot& Slot) const {
    // Built-ins are tried first, so a script procedure with the same name as an allowed built-in
    // is never bound.
    for (const BuiltInName& b : builtInNames) {
        if ((b.Kinds & BuiltIns) != 0 && SameText(b.Name, Name)) {
            Slot = HandlerSlot::BuiltIn(b.Routine);
            return TBindResult::Bound;
        }
    }
    // Only the first procedure with this name is checked; a later one with the right declaration
    // is not considered.
    const THandlerDeclarations::Entry* entry = HandlerDeclarations.Find(Name);
    if (entry == nullptr)
        return TBindResult::NotFound;
    // A name is compared ignoring case, but a declaration is compared exactly.
    if (entry->Declaration != Declaration)
        return TBindResult::WrongDeclaration;
    Slot = HandlerSlot::Script(entry->Number);
    return TBindResult::Bound;
}

void TCompressor::BindHandlers() {
    // With no option sets there is nothing to bind, but the option index is still rebuilt, just as
    // on the normal path.
    if (FileOptions == nullptr) {
        IndexStableOptions();
        return;
    }
    for (std::int32_t s = 0; s < FileOptions->Count(); ++s) {
        TTagOptionList& set = *FileOptions->Items(s);
        // The fields are references into the set, so binding through h.Slot writes the set's own
        // slot.
        struct FileHandler {
            const std::string& Name;
            HandlerSlot& Slot;
            std::string_view Declaration;
            std::int32_t BuiltIns;
            TErrorCode NotFound;
        };
        // Post-file, post-parse and post-optimize handlers share one declaration and one
        // missing-name error.
        const FileHandler fileHandlers[] = {
            {set.PreTagHandler, set.PreTagSlot, preTagDeclaration, contentRoutines,
             ecNoPreTagFunction},
            {set.PostTagHandler, set.PostTagSlot, sourceDeclaration, contentRoutines,
             ecNoPostTagProcedure},
            {set.PreFileHandler, set.PreFileSlot, preFileDeclaration, fileRoutines,
             ecNoPreFileProcedure},
            {set.PostFileHandler, set.PostFileSlot, plainDeclaration, fileRoutines,
             ecNoPostFileProcedure},
            {set.PostParseHandler, set.PostParseSlot, plainDeclaration, fileRoutines,
             ecNoPostFileProcedure},
            {set.PostOptimizeHandler, set.PostOptimizeSlot, plainDeclaration, fileRoutines,
             ecNoPostFileProcedure},
        };
        for (const FileHandler& h : fileHandlers) {
            // Clearing first means that an empty, missing or mismatched name leaves the slot empty
            // instead of holding a binding from an earlier pass.
            h.Slot = HandlerSlot();
            if (h.Name.empty())
                continue;
            const TBindResult r = BindHandlerName(h.Name, h.Declaration, h.BuiltIns, h.Slot);
            // A declaration mismatch is reported with the set's name, while a missing name is
            // reported with the handler name and the set's id.
            if (r == TBindResult::WrongDeclaration)
                ReportError(ecIncorrectParameters, {set.Name});
            else if (r == TBindResult::NotFound)
                ReportError(h.NotFound, {h.Name, set.Id});
        }

        for (std::int32_t t = 0; t < set.Count(); ++t) {
            TTagOption& option = *set.Items(t);
            // Tag handlers report (name, tag, set); rule handlers (name, rule,
            // tag, set). The arguments are made only for a report.
            const auto bind = [&](const std::string& name, HandlerSlot& slot,
                                  std::string_view declaration, std::int32_t builtIns,
                                  TErrorCode wrong, TErrorCode missing, const TAttrOption* rule) {
                slot = HandlerSlot();
                if (name.empty())
                    return;
                const TBindResult r = BindHandlerName(name, declaration, builtIns, slot);
                if (r == TBindResult::Bound)
                    return;
                // For example, a missing rule handler produces the arguments (handler name, rule
                // name, tag name, set id), and a tag handler produces the same list without the
                // rule name.
                TErrorArgs args{name};
                if (rule != nullptr)
                    args.emplace_back(rule->Name);
                args.emplace_back(option.Name);
                args.emplace_back(set.Id);
                ReportError(r == TBindResult::WrongDeclaration ? wrong : missing, args);
            };
            // OnOutputTag and OnParseTag allow no built-ins, so only a script procedure can bind
            // them; OnParseContent may also use a content built-in.
            bind(option.OnOutputTag, option.OnOutputTagSlot, plainDeclaration, noRoutines,
                 ecIncorrectMethodParameters, ecNoTagMethod, nullptr);
            bind(option.OnParseTag, option.OnParseTagSlot, sourceDeclaration, noRoutines,
                 ecIncorrectMethodParameters, ecNoTagMethod, nullptr);
            bind(option.OnParseContent, option.OnParseContentSlot, sourceDeclaration,
                 contentRoutines, ecIncorrectMethodParameters, ecNoTagMethod, nullptr);
            for (TAttrOption& rule : option.AttrOptions) {
                // For rule handlers, a declaration mismatch is reported as ecQualifiedName instead
                // of ecIncorrectMethodParameters.
                bind(rule.OnOutputTag, rule.OnOutputTagSlot, plainDeclaration, noRoutines,
                     ecQualifiedName, ecNoAttrsMethod, &rule);
                bind(rule.OnParseContent, rule.OnParseContentSlot, sourceDeclaration,
                     contentRoutines, ecQualifiedName, ecNoAttrsMethod, &rule);
            }
        }
    }
    IndexStableOptions();
}

} // namespace tessaly
