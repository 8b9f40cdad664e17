// HostRegistry: what the host declares to scripts before they are compiled.
//
// Declarations are given as text in the script language itself: routine
// headings ("FUNCTION COMPARETEXTLI(CONST S1, S2: STRING; I1, I2, MAXLEN:
// INTEGER): INTEGER;"), type definitions ("(ntTag, ntText)"), class members
// ("FUNCTION NEXTNODE: BOOLEAN") and property types. The compiler reads them
// before the script; a mistake in them is reported as a compiler error.
// Run-time behaviour is bound later, by name, on the Executor.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace tessaly::script {

enum class PropertyAccess { ReadOnly, ReadWrite };

struct HostProperty {
    std::string Name;
    std::string TypeName;
    PropertyAccess Access = PropertyAccess::ReadWrite;
    std::string Indexes; // parameters of an indexed property, e.g. "Index: Integer"
    bool IsDefault = false;
};

struct HostClass {
    std::string Name;
    std::string Parent;
    std::vector<std::string>
        Methods; // headings: "FUNCTION SEEK(OFFSET: INTEGER; ORIGIN: WORD): LONGINT"
    std::vector<HostProperty> Properties;

    HostClass& AddMethod(std::string Heading) {
        Methods.push_back(std::move(Heading));
        return *this;
    }
    HostClass& AddProperty(std::string Name, std::string TypeName,
                           PropertyAccess Access = PropertyAccess::ReadWrite,
                           std::string Indexes = {}, bool IsDefault = false) {
        Properties.push_back(
            {std::move(Name), std::move(TypeName), Access, std::move(Indexes), IsDefault});
        return *this;
    }
};

class HostRegistry {
  public:
    // A routine heading, e.g. "PROCEDURE UpdateCurrentPos(Position: Integer);".
    void AddRoutine(std::string Heading) { Routines.push_back(std::move(Heading)); }
    // A named type: AddType("TNODETYPE", "(ntTag, ntText, ntAttribute, ntComment, ntCustom)").
    void AddType(std::string Name, std::string Definition) {
        Types.push_back({std::move(Name), std::move(Definition)});
    }
    // An opaque pointer type such as PTagOption: scripts can hold, compare
    // and pass its values, never make or change them.
    void AddPointerType(std::string Name) { PointerTypes.push_back(std::move(Name)); }
    // A class deriving from Parent (TObject or an earlier class).
    HostClass& AddClass(std::string Name, std::string Parent = "TObject") {
        Classes.push_back({std::move(Name), std::move(Parent), {}, {}});
        return Classes.back();
    }
    // A global variable of a host class, bound to a host object at run time.
    void AddVariable(std::string Name, std::string TypeName) {
        Variables.push_back({std::move(Name), std::move(TypeName)});
    }

    struct NamedText {
        std::string Name;
        std::string Text;
    };
    std::vector<std::string> Routines;
    std::vector<NamedText> Types;
    std::vector<std::string> PointerTypes;
    std::deque<HostClass> Classes; // a deque: AddClass hands out references
    std::vector<NamedText> Variables;
};

} // namespace tessaly::script
