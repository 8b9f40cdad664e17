/*
 * Holds the script type model. TypeTable owns every Type and ClassInfo through unique_ptr, so the
 * pointers it hands out stay valid as more types are added. Classes are linked through Parent, and
 * member lookups walk from a class up to the root, so the most-derived match wins. Free functions
 * compare types, decide assignability, and count the storage cells of arrays and records.
 */
#include "engine/script/Types.h"

namespace tessaly::script {

// Does a linear exact match, so callers pass upper-case names. It returns the first index for a
// duplicated name and -1 when the name is absent.
int Type::FieldIndex(const std::string& UpperName) const {
    for (std::size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i].Name == UpperName)
            return static_cast<int>(i);
    return -1;
}

// Walks the Parent chain starting at this class, so a method in a derived class hides a same-named
// one in an ancestor.
const MethodInfo* ClassInfo::FindMethod(const std::string& UpperName) const {
    for (const ClassInfo* c = this; c; c = c->Parent)
        for (const MethodInfo& m : c->Methods)
            if (m.Name == UpperName)
                return &m;
    return nullptr;
}

const PropertyInfo* ClassInfo::FindProperty(const std::string& UpperName) const {
    for (const ClassInfo* c = this; c; c = c->Parent)
        for (const PropertyInfo& p : c->Properties)
            if (p.Name == UpperName)
                return &p;
    return nullptr;
}

// Returns the first property flagged IsDefault, searching from the most-derived class up.
const PropertyInfo* ClassInfo::DefaultProperty() const {
    for (const ClassInfo* c = this; c; c = c->Parent)
        for (const PropertyInfo& p : c->Properties)
            if (p.IsDefault)
                return &p;
    return nullptr;
}

// A class counts as inheriting from itself. A null Other gives false, because c is never null
// inside the loop.
bool ClassInfo::InheritsFrom(const ClassInfo* Other) const {
    for (const ClassInfo* c = this; c; c = c->Parent)
        if (c == Other)
            return true;
    return false;
}

TypeTable::TypeTable() {
    // Each integer type is identified by its inclusive Low..High range, which IsSameType compares.
    auto integer = [this](const char* Name, std::int64_t Low, std::int64_t High) {
        Type* t = Add(TypeKind::Integer, Name);
        t->Low = Low;
        t->High = High;
        return t;
    };
    Void = Add(TypeKind::Void, "VOID");
    Byte = integer("BYTE", 0, 255);
    ShortInt = integer("SHORTINT", -128, 127);
    Word = integer("WORD", 0, 65535);
    SmallInt = integer("SMALLINT", -32768, 32767);
    LongInt = integer("LONGINT", INT32_MIN, INT32_MAX);
    Cardinal = integer("LONGWORD", 0, UINT32_MAX);
    Int64 = integer("INT64", INT64_MIN, INT64_MAX);
    Type* boolean = Add(TypeKind::Boolean, "BOOLEAN");
    boolean->High = 1;
    Boolean = boolean;
    Type* ch = Add(TypeKind::Char, "CHAR");
    ch->High = 255;
    Char = ch;
    String = Add(TypeKind::String, "STRING");
    // The float types differ only by name, and IsSameType compares floats by name.
    Single = Add(TypeKind::Float, "SINGLE");
    Double = Add(TypeKind::Float, "DOUBLE");
    Extended = Add(TypeKind::Float, "EXTENDED");
    Currency = Add(TypeKind::Float, "CURRENCY");
    Nil = Add(TypeKind::Nil, "NIL");
}

Type* TypeTable::Add(TypeKind Kind, std::string Name) {
    // The unique_ptr keeps each Type's address stable when the vector reallocates.
    types.push_back(std::make_unique<Type>());
    types.back()->Kind = Kind;
    types.back()->Name = std::move(Name);
    return types.back().get();
}

ClassInfo* TypeTable::AddClass(std::string Name, const ClassInfo* Parent) {
    classes.push_back(std::make_unique<ClassInfo>());
    ClassInfo* c = classes.back().get();
    // Name is copied here before it is moved into Add, so this order must stay. The ClassInfo and
    // its Type point at each other.
    c->Name = Name;
    c->Parent = Parent;
    Type* t = Add(TypeKind::Class, std::move(Name));
    t->Class = c;
    c->AsType = t;
    return c;
}

// A null type yields "0". Named types yield their name, and anonymous types yield a word for their
// kind.
std::string ExportTypeName(const Type* T) {
    if (!T)
        return "0";
    if (!T->Name.empty())
        return T->Name;
    switch (T->Kind) {
    case TypeKind::Array:
    case TypeKind::DynArray:
        return "ARRAY";
    case TypeKind::Set:
        return "SET";
    case TypeKind::Record:
        return "RECORD";
    case TypeKind::Enum:
        return "ENUM";
    case TypeKind::Procedure:
        return "PROCEDURE";
    default:
        return "TYPE";
    }
}

// Both arguments are dereferenced, so both must be non-null. Integer types match by range, so two
// distinct types with the same bounds are the same type. Kinds not listed match only by identity.
bool IsSameType(const Type* A, const Type* B) {
    if (A == B)
        return true;
    if (A->Kind != B->Kind)
        return false;
    switch (A->Kind) {
    case TypeKind::Integer:
        return A->Low == B->Low && A->High == B->High;
    case TypeKind::String:
    case TypeKind::Boolean:
    case TypeKind::Char:
        return true;
    case TypeKind::Float:
        return A->Name == B->Name;
    case TypeKind::DynArray:
    case TypeKind::Set:
        return A->Element && B->Element && IsSameType(A->Element, B->Element);
    case TypeKind::Class:
        return A->Class == B->Class;
    default:
        return false;
    }
}

// Any integer can be assigned to any integer, because ranges are not checked here. Char widens to
// String, and nil can be assigned to classes, pointers, procedures and dynamic arrays. A set with
// no element type can be assigned to any set.
bool IsAssignable(const Type* To, const Type* From) {
    if (IsSameType(To, From))
        return true;
    switch (To->Kind) {
    case TypeKind::Integer:
        return From->Kind == TypeKind::Integer;
    case TypeKind::Float:
        return From->Kind == TypeKind::Integer || From->Kind == TypeKind::Float;
    case TypeKind::String:
        return From->Kind == TypeKind::Char;
    case TypeKind::Enum:
        return From->Kind == TypeKind::Enum && From->EnumNames == To->EnumNames;
    case TypeKind::Set:
        return From->Kind == TypeKind::Set &&
               (From->Element == nullptr || To->Element->Kind == From->Element->Kind);
    case TypeKind::Class:
        return From->Kind == TypeKind::Nil ||
               (From->Kind == TypeKind::Class && From->Class->InheritsFrom(To->Class));
    case TypeKind::Pointer:
    case TypeKind::Procedure:
    case TypeKind::DynArray:
        return From->Kind == TypeKind::Nil;
    default:
        return false;
    }
}

std::uint64_t CellCount(const Type* T) {
    auto saturatingAdd = [](std::uint64_t A, std::uint64_t B) {
        return A > UINT64_MAX - B ? UINT64_MAX : A + B;
    };
    if (T->Kind == TypeKind::Array) {
        // The unsigned casts subtract modulo 2^64, so negative bounds still give the right count.
        // For example, Low -5 and High 5 give 11.
        std::uint64_t count =
            static_cast<std::uint64_t>(T->High) - static_cast<std::uint64_t>(T->Low) + 1;
        std::uint64_t each = CellCount(T->Element);
        // Multiplication and addition both saturate at UINT64_MAX instead of wrapping. For
        // example, array[1..10] of a record with two scalar fields gives 10 × (1 + 1 + 1) = 30.
        return each != 0 && count > UINT64_MAX / each ? UINT64_MAX : count * each;
    }
    if (T->Kind == TypeKind::Record) {
        std::uint64_t total = 1;
        for (const Field& f : T->Fields)
            total = saturatingAdd(total, CellCount(f.T));
        return total;
    }
    return 1;
}

} // namespace tessaly::script
