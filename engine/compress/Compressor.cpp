#include "engine/compress/Compressor.h"

#include "engine/compress/FileIO.h"
#include "engine/markup/TextCompare.h"

#include <algorithm>

namespace tessaly {

TCompressor::TCompressor() {
    DerivedOptions.resize(DerivedOptionSlots);
    OnTag = [this](TNode*, std::string&, std::int32_t&, bool& Handled) { TagHook(Handled); };
    OnAfterTag = [this](TNode* Node, std::string&, std::int32_t&, bool&) { AfterTagHook(Node); };
    OnBeforeAttribute = [this](TNode*, std::string&, std::int32_t&, bool&) {
        BeforeAttributeHook();
    };
}

TCompressor::~TCompressor() {
    FreeScript();
}

void TCompressor::ClearDerivedOptions() {
    for (std::int32_t i = 0; i < derivedCount; ++i)
        DerivedOptions[i].reset();
    derivedCount = 0;
    DerivedOptions.resize(DerivedOptionSlots);
    derivedIndex.clear();
    derivedIndexed = 0;
    sharedDerived.clear();
}

void TCompressor::ParseViewingSource(std::string Text, std::int32_t SetIndex) {
    BorrowSource = true;
    try {
        ParseSource(std::move(Text), SetIndex);
    } catch (...) {
        BorrowSource = false;
        throw;
    }
    BorrowSource = false;
}

void TCompressor::ParseSource(std::string Text, std::int32_t SetIndex) {
    CurrentSet = FileOptions != nullptr && SetIndex >= 0 && SetIndex < FileOptions->Count()
                     ? FileOptions->Items(SetIndex)
                     : nullptr;
    SetText(std::move(Text));
    ClearDerivedOptions();
    scriptRanAway = false;
    scriptPhase = TScriptPhase::Parsing;
    OnBeforeTag = nullptr;
    if (CurrentSet != nullptr) {
        RemoveComments = CurrentSet->RemoveComments;
        QuietUnknownTags = CurrentSet->IgnoreUnknownTags;
        JsMinifier.SetVariableRenaming(CurrentSet->JsVariableRenaming);
        if (!CurrentSet->PreFileHandler.empty())
            RunSourceHandler(CurrentSet->PreFileSlot);
        if (CurrentSet->PreTagSlot.Kind == hkScript)
            OnBeforeTag = [this](TNode*, std::string&, std::int32_t&, bool& Handled) {
                ScriptPreTagHook(Handled);
            };
        else if (CurrentSet->PreTagSlot.Kind == hkBuiltIn)
            OnBeforeTag = [this](TNode*, std::string&, std::int32_t&, bool&) {
                BuiltInPreTagHook();
            };
    }
    Parse();
    scriptPhase = TScriptPhase::Idle;
}

void TCompressor::TagHook(bool& Handled) {
    TNode* tag = CurrentNode;
    CurrentOption = CurrentSet != nullptr ? CurrentSet->Lookup(tag) : nullptr;
    // A name already reported in this parse is passed over before any
    // arguments are built for it.
    if (CurrentOption == nullptr && !QuietUnknownTags && !ReportedNames.contains(tag->Name.str())) {
        // Position stands just past the name (and past a "/" that ended it).
        const auto nameLength =
            static_cast<std::int32_t>(tag->Name.size()) + (tag->IsEmptyElement() ? 1 : 0);
        ReportError(ecUnidentifiedTag, {tag->Name.str(), Position - nameLength});
    }
    tag->SetOption(CurrentOption);
    if (CurrentOption != nullptr && !CurrentOption->OnParseTag.empty()) {
        Handled = true;
        RunSourceHandler(CurrentOption->OnParseTagSlot);
    }
}

void TCompressor::AfterTagHook(TNode* Node) {
    if (CurrentOption != nullptr) {
        TNode* tag = Node;
        while (tag != nullptr && tag->NodeType() != ntTag)
            tag = tag->Prev;
        if (tag != nullptr && tag->Next != nullptr && tag->Next->NodeType() == ntAttribute) {
            const std::int32_t rule = MatchAttrRules(tag->Next);
            if (rule != -1) {
                CurrentOption = SharedDerivedOption(tag->Option()->AttrOptions[rule]);
                tag->SetOption(CurrentOption);
                CurrentNode = tag;
                while (CurrentNode->Next != nullptr)
                    CurrentNode = CurrentNode->Next;
            }
        }
        if (!CurrentOption->OnParseContent.empty()) {
            ++Position; // past the ">"
            RunSourceHandler(CurrentOption->OnParseContentSlot);
        }
    }
    if (CurrentSet != nullptr && !CurrentSet->PostTagHandler.empty())
        RunSourceHandler(CurrentSet->PostTagSlot);
}

void TCompressor::BeforeAttributeHook() {
    // Lets the pre-tag function swallow server-side code written inside a
    // tag. The custom nodes it adds stand among the attributes: the writer
    // keeps them inside the tag.
    if (CurrentSet != nullptr && CurrentSet->InTagOnPreTag && Position <= Size &&
        Source[Position - 1] == '<' && CurrentSet->PreTagSlot.Kind == hkScript) {
        TNode* const before = CurrentNode;
        RunPreTagFunction(CurrentSet->PreTagSlot.Procedure);
        if (before != nullptr)
            for (TNode* n = before->Next; n != nullptr; n = n->Next)
                if (n->NodeType() == ntCustom)
                    n->SetFlags(n->Flags() | InsideTag);
    }
}

void TCompressor::ScriptPreTagHook(bool& Handled) {
    Handled = RunPreTagFunction(CurrentSet->PreTagSlot.Procedure);
}

void TCompressor::BuiltInPreTagHook() {
    RunBuiltIn(CurrentSet->PreTagSlot.Routine);
}

void TCompressor::RunSourceHandler(const HandlerSlot& Slot) {
    if (Slot.Kind == hkScript)
        RunSourceProcedure(Slot.Procedure);
    else if (Slot.Kind == hkBuiltIn)
        RunBuiltIn(Slot.Routine);
}

void TCompressor::RunListHandler(const HandlerSlot& Slot) {
    if (Slot.Kind == hkScript) {
        CurrentNode = FirstNode;
        // The procedure may have deleted nodes, the first one included; the
        // node its cursor stands on is alive.
        CurrentNode = RunProcedure(Slot.Procedure, true);
        TNode* first = CurrentNode;
        while (first != nullptr && first->Prev != nullptr)
            first = first->Prev;
        FirstNode = first;
    } else if (Slot.Kind == hkBuiltIn) {
        RunBuiltIn(Slot.Routine);
    }
}

std::int32_t TCompressor::RenderNodes(TStringWriter& W) {
    if (CurrentSet != nullptr && !CurrentSet->PostParseHandler.empty())
        RunListHandler(CurrentSet->PostParseSlot);
    Optimize();
    if (CurrentSet != nullptr && !CurrentSet->PostOptimizeHandler.empty())
        RunListHandler(CurrentSet->PostOptimizeSlot);
    scriptPhase = TScriptPhase::Writing;
    WriteNodes(W);
    scriptPhase = TScriptPhase::Idle;

    // One trailing white-space character (at most) is dropped, unless the
    // output ends with content kept as it stands: there the character
    // belongs to the content (a textarea, pre or data block open to the end
    // of the page).
    auto length = static_cast<std::int32_t>(W.View().size());
    if (length > 0 && !endsAsItStands && IsWhiteSpace(W.DataString[length - 1]))
        --length;

    if (CurrentSet != nullptr && !CurrentSet->PostFileHandler.empty()) {
        const HandlerSlot& slot = CurrentSet->PostFileSlot;
        if (slot.Kind == hkScript) {
            // A post-file procedure may write more; all it leaves counts.
            RunProcedure(slot.Procedure, true);
            return static_cast<std::int32_t>(W.View().size());
        }
        if (slot.Kind == hkBuiltIn)
            RunBuiltIn(slot.Routine);
    }
    return length;
}

std::string_view TCompressor::RenderToWriter(std::int32_t& Count) {
    Writer.Position = 0;
    // Room for an output as long as the text (or for one part of it), so
    // that the buffer is not copied (old and new copy in memory at once)
    // while it grows; pages that are not touched are not taken from the
    // system.
    const std::size_t room =
        outputFile != nullptr ? static_cast<std::size_t>(outputChunk) : Source.size();
    Writer.DataString.reserve(room + static_cast<std::size_t>(Writer.GrowthStep()));
    Count = RenderNodes(Writer);
    return Writer.View().substr(0, static_cast<std::size_t>(std::max(Count, 0)));
}

std::int32_t TCompressor::WriteOutput(std::string& Text) {
    std::int32_t count = 0;
    Text.assign(RenderToWriter(count));
    return count;
}

bool TCompressor::CompressFile(const std::string& InputFileName,
                               const std::string& OutputFileName) {
    // The text of the file before is read no more: its memory takes this one,
    // so that a list of files takes new memory only for the largest.
    std::string text = TakeText();
    ReadWholeFileInto(InputFileName, text);
    const std::int32_t set =
        FileOptions != nullptr ? FileOptions->FindOptionSet(InputFileName) : -1;
    ParseViewingSource(std::move(text), set);
    std::int32_t count = 0;
    if (!OutputMayStream()) {
        WriteFileAtomically(OutputFileName, RenderToWriter(count));
        return Errors.Empty();
    }
    TAtomicFileWriter file(OutputFileName);
    outputFile = &file;
    std::string_view rest;
    try {
        rest = RenderToWriter(count);
    } catch (...) {
        outputFile = nullptr;
        throw;
    }
    outputFile = nullptr;
    file.Write(rest);
    file.Commit();
    return Errors.Empty();
}

bool TCompressor::OutputMayStream() const {
    if (CurrentSet == nullptr)
        return true;
    if (!CurrentSet->PostFileHandler.empty())
        return false;
    for (std::int32_t i = 0; i < CurrentSet->Count(); ++i) {
        const TTagOption* option = CurrentSet->Items(i);
        if (option->OnOutputTagSlot.Kind == hkScript)
            return false;
        for (const TAttrOption& rule : option->AttrOptions)
            if (rule.OnOutputTagSlot.Kind == hkScript)
                return false;
    }
    return true;
}

void TCompressor::FlushWriter(TStringWriter& W) {
    if (W.Position <= 1)
        return;
    const auto handed = static_cast<std::size_t>(W.Position - 1);
    outputFile->Write(std::string_view(W.DataString.data(), handed));
    W.DataString[0] = W.DataString[handed];
    W.Position = 1;
}

} // namespace tessaly
