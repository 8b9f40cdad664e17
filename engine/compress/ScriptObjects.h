// The objects engine scripts reach: NodeClass (a cursor on the node list),
// its tag-option view, and Application.
//
// TNodeClass points at one node of the compressor's list (or at none); the
// script moves it, reads and writes the node and adds or deletes nodes
// through it. TTagOptionClass shows one tag option (or none); writing a
// property through a view that shows none first gives it a fresh option of
// its own. The compressor owns every one of these objects and every option a
// script makes, and checks an option pointer is alive before it follows it.
#pragma once

#include "engine/compress/TagOptions.h"
#include "engine/markup/NodePool.h"

#include <string>

namespace tessaly {

class TNodeClass;

class TTagOptionClass {
  public:
    TTagOption* Option = nullptr;
    TNodeClass* Owner = nullptr;
};

class TNodeClass {
  public:
    TNodeClass() { OptionView.Owner = this; }
    TNodeClass(const TNodeClass&) = delete;
    TNodeClass& operator=(const TNodeClass&) = delete;

    TNode* Node = nullptr;
    TTagOptionClass OptionView;
};

// The application object of the script (there is no window in the engine).
struct TScriptApplication {
    std::string Title;
    std::string ExeName;
};

} // namespace tessaly
