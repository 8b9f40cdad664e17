// Types: the static types of the script language.
//
// Every expression, variable and parameter has a Type fixed at compile time.
// Types are owned by the TypeTable of a compiled program and referred to by
// plain pointers, which stay valid as long as the program lives. Classes
// (those of the host and the built-in ones) are described by ClassInfo with
// their methods and properties; calls to their members go through numbered
// callback slots that the executor binds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaly::script {

enum class TypeKind : std::uint8_t {
    Void,    // no value (the result of a procedure)
    Integer, // Byte .. Int64; Low and High give the range
    Boolean,
    Char,
    Enum,
    Float, // Single, Double, Extended, Currency
    String,
    Set,      // Element is an ordinal with values 0..255
    Array,    // static: Low..High of Element
    DynArray, // Element
    Record,
    Class,
    Pointer,   // an opaque host pointer (e.g. PTagOption); no arithmetic, no casts
    Procedure, // procedural type: Sig
    Nil,       // the type of nil
};

struct Type;
struct ClassInfo;

enum class ParamMode : std::uint8_t { Value, Const, Var, Out };

struct Param {
    std::string Name; // upper case
    const Type* T = nullptr;
    ParamMode Mode = ParamMode::Value;
    bool ByRef() const { return Mode == ParamMode::Var || Mode == ParamMode::Out; }
};

struct Signature {
    std::vector<Param> Params;
    const Type* Result = nullptr; // nullptr for a procedure
};

struct Field {
    std::string Name; // upper case
    std::string Spelling;
    const Type* T = nullptr;
};

struct Type {
    TypeKind Kind = TypeKind::Void;
    std::string Name;     // upper case; empty for anonymous types
    std::int64_t Low = 0; // ordinals and static arrays
    std::int64_t High = 0;
    const Type* Element = nullptr;      // sets and arrays
    std::vector<std::string> EnumNames; // as spelled
    std::vector<Field> Fields;          // records
    const ClassInfo* Class = nullptr;
    Signature Sig; // procedural types

    bool IsOrdinal() const {
        return Kind == TypeKind::Integer || Kind == TypeKind::Boolean || Kind == TypeKind::Char ||
               Kind == TypeKind::Enum;
    }
    bool IsNumeric() const { return Kind == TypeKind::Integer || Kind == TypeKind::Float; }
    int FieldIndex(const std::string& UpperName) const;
};

struct MethodInfo {
    std::string Name; // upper case
    std::string Spelling;
    Signature Sig;
    bool IsConstructor = false;
    int Slot = -1; // callback slot
};

struct PropertyInfo {
    std::string Name; // upper case
    const Type* T = nullptr;
    std::vector<Param> Indexes; // indexed properties: Strings[I: Integer]
    bool IsDefault = false;
    int GetSlot = -1; // -1: write-only
    int SetSlot = -1; // -1: read-only
};

struct ClassInfo {
    std::string Name; // upper case
    const ClassInfo* Parent = nullptr;
    const Type* AsType = nullptr;
    std::vector<MethodInfo> Methods;
    std::vector<PropertyInfo> Properties;

    const MethodInfo* FindMethod(const std::string& UpperName) const;
    const PropertyInfo* FindProperty(const std::string& UpperName) const;
    const PropertyInfo* DefaultProperty() const;
    bool InheritsFrom(const ClassInfo* Other) const;
};

// Owner of all types and classes of one program, with the built-in types.
class TypeTable {
  public:
    TypeTable();
    Type* Add(TypeKind Kind, std::string Name = {});
    ClassInfo* AddClass(std::string Name, const ClassInfo* Parent);

    const Type* Void;
    const Type* Byte;
    const Type* ShortInt;
    const Type* Word;
    const Type* SmallInt;
    const Type* LongInt;
    const Type* Cardinal;
    const Type* Int64;
    const Type* Boolean;
    const Type* Char;
    const Type* String;
    const Type* Single;
    const Type* Double;
    const Type* Extended;
    const Type* Currency;
    const Type* Nil;

  private:
    std::vector<std::unique_ptr<Type>> types;
    std::vector<std::unique_ptr<ClassInfo>> classes;
};

// The name of a type in export declarations: "LONGINT" for Integer and
// LongInt, "STRING", "BOOLEAN", the declared name in upper case otherwise.
std::string ExportTypeName(const Type* T);

// Can a value of type From be assigned to a variable of type To (with the
// implicit widenings of the language: integer to float, char to string)?
bool IsAssignable(const Type* To, const Type* From);

// Same type for by-reference parameters: identical, or two integer or
// string types of the same representation.
bool IsSameType(const Type* A, const Type* B);

// Cells a value of T takes: 1, or all cells of the elements of a static
// array or the fields of a record (saturating at UINT64_MAX).
std::uint64_t CellCount(const Type* T);

// Brings an integer into the range of its type, wrapping as the machine does.
inline std::int64_t WrapInteger(const Type* T, std::int64_t V) {
    switch (T->Low) {
    case 0:
        if (T->High == 255)
            return static_cast<std::uint8_t>(V);
        if (T->High == 65535)
            return static_cast<std::uint16_t>(V);
        if (T->High == UINT32_MAX)
            return static_cast<std::uint32_t>(V);
        return V;
    case -128:
        return static_cast<std::int8_t>(V);
    case -32768:
        return static_cast<std::int16_t>(V);
    case INT32_MIN:
        return static_cast<std::int32_t>(V);
    default:
        return V;
    }
}

} // namespace tessaly::script
