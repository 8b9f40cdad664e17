/*
 * Implements the text and number routines behind the script's built-ins, and the TStringList class
 * with its host callbacks. Parsing and formatting functions report input they cannot handle as
 * std::nullopt instead of throwing. TStringList keeps its items in a vector. When it is sorted,
 * Add inserts at the position Find gives, and SetText and SetCommaText re-sort after loading, all
 * by the same case-insensitive ASCII comparison. The entries table maps an upper-case class,
 * callback kind and member name to a function; BuiltInCallback picks one for a CallbackSlot, and
 * the callbacks check indices through index() and report faults with HostCall::Raise.
 */
#include "engine/script/RuntimeLibrary.h"

#include "engine/script/Nodes.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessaly::script {

namespace {

// Only 'a' to 'z' change; unlike toupper, the result does not depend on the locale.
char upAscii(char C) {
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C;
}

// Every byte from 0 to space counts as blank, control characters included. Bytes 128 and up do
// not, because the comparison is unsigned.
bool isBlank(char C) {
    return static_cast<unsigned char>(C) <= ' ';
}

} // namespace

// Accepts leading spaces (not tabs), an optional sign, then decimal digits, or hex digits after
// '$' or '0x'. Any other character, a trailing space included, gives nullopt.
std::optional<std::int64_t> ParseInteger(std::string_view S) {
    std::size_t i = 0;
    while (i < S.size() && S[i] == ' ')
        ++i;
    bool negative = false;
    if (i < S.size() && (S[i] == '+' || S[i] == '-'))
        negative = S[i++] == '-';
    unsigned base = 10;
    if (i < S.size() && S[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Empty text, or a sign or prefix with no digits after it, fails here.
    if (i >= S.size())
        return std::nullopt;
    std::uint64_t v = 0;
    for (; i < S.size(); ++i) {
        char c = S[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))
            digit = static_cast<unsigned>((c | 0x20) - 'a' + 10);
        else
            return std::nullopt;
        // Rejects a digit if v * base + digit would pass UINT64_MAX.
        if (v > (UINT64_MAX - digit) / base)
            return std::nullopt;
        v = v * base + digit;
    }
    // A decimal number must fit int64, with one extra allowed when negative so that
    // -9223372036854775808 parses. Hex may use all 64 bits and wraps, so "$FFFFFFFFFFFFFFFF" gives
    // -1.
    if (base == 10 && v > static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0))
        return std::nullopt;
    auto result = static_cast<std::int64_t>(v);
    // The negation is done in unsigned arithmetic so the minimum value does not overflow: v = 2^63
    // gives 0 - v = 2^63, which casts to INT64_MIN.
    return negative ? static_cast<std::int64_t>(0 - v) : result;
}

std::optional<double> ParseFloat(std::string_view S) {
    // Blanks are trimmed from both ends. The character filter below keeps strtod from accepting
    // hex, "inf" or "nan". The whole text must be consumed, and a result strtod flags with ERANGE
    // gives nullopt.
    std::string text = TrimString(std::string(S), true, true);
    if (text.empty())
        return std::nullopt;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return std::nullopt;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE)
        return std::nullopt;
    return v;
}

std::string FloatToStr(double V) {
    if (std::isnan(V))
        return "NAN";
    if (std::isinf(V))
        return V > 0 ? "INF" : "-INF";
    char buffer[64];
    // %.15G gives up to 15 significant digits without trailing zeros, so 1e20 prints as "1E+20"
    // before the exponent is rewritten.
    std::snprintf(buffer, sizeof buffer, "%.15G", V);
    std::string s(buffer);
    // "1E+20" -> "1E20", "1E-05" -> "1E-5".
    std::size_t e = s.find('E');
    if (e != std::string::npos) {
        std::string mantissa = s.substr(0, e);
        std::string exponent = s.substr(e + 1);
        bool negative = exponent[0] == '-';
        // Skips the exponent's sign and leading zeros; an exponent made only of zeros becomes "0".
        std::size_t digits = exponent.find_first_not_of("+-0");
        s = mantissa + "E" + (negative ? "-" : "") +
            (digits == std::string::npos ? "0" : exponent.substr(digits));
    }
    return s;
}

std::string IntToHex(std::int64_t V, std::int64_t Digits) {
    char buffer[32];
    // Values that fit 32 bits print as 32-bit hex, so -1 gives "FFFFFFFF"; wider values use all 64
    // bits.
    if (V >= INT32_MIN && V <= INT32_MAX)
        std::snprintf(buffer, sizeof buffer, "%X", static_cast<std::uint32_t>(V));
    else
        std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(V));
    std::string s(buffer);
    // Pads with leading zeros up to Digits, at most 64, and never truncates: (255, 4) gives
    // "00FF".
    if (Digits > static_cast<std::int64_t>(s.size()) && Digits <= 64)
        s.insert(0, static_cast<std::size_t>(Digits) - s.size(), '0');
    return s;
}

std::string CopyString(const std::string& S, std::int64_t Index, std::int64_t Count) {
    // Works 1-based. An Index below 1 counts as 1, an Index past the end or a Count of zero or
    // less gives empty, and Count is clipped to what remains: ("Hello", 2, 10) gives "ello".
    if (Index < 1)
        Index = 1;
    auto length = static_cast<std::int64_t>(S.size());
    if (Index > length || Count <= 0)
        return {};
    Count = std::min(Count, length - Index + 1);
    return S.substr(static_cast<std::size_t>(Index - 1), static_cast<std::size_t>(Count));
}

// The C library's memmem: scripts search tables such as "|a|b|c|" for
// "|name|", where std::string::find compares at every "|" it finds (three to
// four times as long).
std::int64_t PosOf(const std::string& Sub, const std::string& S) {
    // An empty Sub gives 0. Otherwise the result is the 1-based position of the first match, or 0
    // when there is none.
    if (Sub.empty())
        return 0;
    const void* at = memmem(S.data(), S.size(), Sub.data(), Sub.size());
    return at == nullptr ? 0 : static_cast<const char*>(at) - S.data() + 1;
}

std::string TrimString(const std::string& S, bool Left, bool Right) {
    std::size_t first = 0;
    std::size_t last = S.size();
    // Left and Right pick the sides. Blanks are all bytes up to space, so tabs and line breaks are
    // trimmed too.
    if (Left)
        while (first < last && isBlank(S[first]))
            ++first;
    if (Right)
        while (last > first && isBlank(S[last - 1]))
            --last;
    return S.substr(first, last - first);
}

std::string ReplaceString(const std::string& S, const std::string& From, const std::string& To,
                          bool All, bool IgnoreCase) {
    // An empty From returns S unchanged.
    if (From.empty())
        return S;
    std::string haystack = S;
    std::string needle = From;
    // With IgnoreCase, the upper-cased copies serve only the search. The pieces copied into out
    // come from S, so unmatched text keeps its case; offsets agree because upAscii never changes
    // the length.
    if (IgnoreCase) {
        for (char& c : haystack)
            c = upAscii(c);
        for (char& c : needle)
            c = upAscii(c);
    }
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t at = haystack.find(needle, pos);
        if (at == std::string::npos)
            break;
        out.append(S, pos, at - pos);
        out += To;
        // The search resumes after each match, so replaced text is never scanned again: ("aaa",
        // "a", "aa", All) gives "aaaaaa".
        pos = at + From.size();
        if (!All)
            break;
    }
    out.append(S, pos, std::string::npos);
    return out;
}

// Compares upper-cased bytes as unsigned values and returns their difference at the first
// mismatch. If none is found it returns the length difference, so "abc" against "ABCD" gives -1.
std::int64_t CompareTextAscii(const std::string& A, const std::string& B) {
    std::size_t n = std::min(A.size(), B.size());
    for (std::size_t i = 0; i < n; ++i) {
        int a = static_cast<unsigned char>(upAscii(A[i]));
        int b = static_cast<unsigned char>(upAscii(B[i]));
        if (a != b)
            return a - b;
    }
    return static_cast<std::int64_t>(A.size()) - static_cast<std::int64_t>(B.size());
}

// Reads specifiers of the form %[-][width][.precision]type and takes Args in order. A malformed
// specifier, a missing argument or an argument of the wrong type gives nullopt; "%%" gives a
// single '%'.
std::optional<std::string> FormatString(std::string_view Format,
                                        const std::vector<FormatArg>& Args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < Format.size(); ++i) {
        char c = Format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i >= Format.size())
            return std::nullopt;
        if (Format[i] == '%') {
            out += '%';
            continue;
        }
        bool left = false;
        if (Format[i] == '-') {
            left = true;
            ++i;
        }
        // Leaves -1 when no digit follows. The value is capped at 4096, so a huge width can
        // neither overflow int nor pad without bound.
        auto number = [&](int& Value) {
            Value = -1;
            while (i < Format.size() && Format[i] >= '0' && Format[i] <= '9') {
                Value = (Value < 0 ? 0 : Value) * 10 + (Format[i] - '0');
                if (Value > 4096)
                    Value = 4096;
                ++i;
            }
        };
        int width, precision = -1;
        number(width);
        if (i < Format.size() && Format[i] == '.') {
            ++i;
            number(precision);
            // A '.' with no digits after it means precision 0.
            if (precision < 0)
                precision = 0;
        }
        if (i >= Format.size() || next >= Args.size())
            return std::nullopt;
        // Setting bit 0x20 makes the type letter case-insensitive, so "%D" acts as "%d".
        char kind = static_cast<char>(Format[i] | 0x20);
        const FormatArg& arg = Args[next++];
        std::string text;
        char buffer[512];
        switch (kind) {
        case 'd':
        case 'u': {
            const auto* v = std::get_if<std::int64_t>(&arg);
            if (!v)
                return std::nullopt;
            std::int64_t value = *v;
            // For 'u', a negative value is reread as its low 32 bits, so -1 prints as 4294967295.
            if (kind == 'u' && value < 0)
                value = static_cast<std::uint32_t>(value);
            text = std::to_string(value);
            bool negative = value < 0;
            // Precision is a minimum digit count and applies after the sign is removed: -5 with
            // precision 3 gives "-005".
            if (negative)
                text.erase(0, 1);
            if (precision > static_cast<int>(text.size()))
                text.insert(0, static_cast<std::size_t>(precision) - text.size(), '0');
            if (negative)
                text.insert(0, "-");
            break;
        }
        case 'x': {
            const auto* v = std::get_if<std::int64_t>(&arg);
            if (!v)
                return std::nullopt;
            text = IntToHex(*v, precision < 0 ? 0 : precision);
            break;
        }
        case 's': {
            const auto* v = std::get_if<std::string>(&arg);
            if (!v)
                return std::nullopt;
            // For strings, precision is a maximum length.
            text = precision >= 0 ? v->substr(0, static_cast<std::size_t>(precision)) : *v;
            break;
        }
        case 'f':
        case 'e':
        case 'g':
        case 'n': {
            double value;
            if (const auto* d = std::get_if<double>(&arg))
                value = *d;
            else
                return std::nullopt;
            // The default precision is 15 significant digits for 'g' and 2 decimals otherwise; an
            // explicit precision is capped at 100.
            int p = precision < 0 ? (kind == 'g' ? 15 : 2) : std::min(precision, 100);
            if (kind == 'g') {
                std::snprintf(buffer, sizeof buffer, "%.*G", p, value);
                text = buffer;
            } else if (kind == 'e') {
                std::snprintf(buffer, sizeof buffer, "%.*E", p, value);
                text = buffer;
            } else {
                std::snprintf(buffer, sizeof buffer, "%.*f", p, value);
                text = buffer;
                if (kind == 'n') {
                    std::size_t end = text.find('.');
                    if (end == std::string::npos)
                        end = text.size();
                    std::size_t start = text[0] == '-' ? 1 : 0;
                    // Inserts a comma every three digits, moving left from the decimal point and
                    // never past the sign: 1234567.5 with precision 1 gives "1,234,567.5".
                    for (std::size_t at = end; at > start + 3; at -= 3)
                        text.insert(at - 3, ",");
                }
            }
            break;
        }
        default:
            return std::nullopt;
        }
        // Width pads with spaces, on the left by default and on the right when '-' was given.
        if (width > static_cast<int>(text.size())) {
            std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

// --- TStringList ---

std::int64_t TStringList::Add(std::string S) {
    // In a sorted list, Find gives the lower_bound position, before any equal items; the string is
    // inserted there and that index is returned. Otherwise the string is appended. Duplicates are
    // accepted either way.
    if (sorted) {
        std::int64_t at;
        Find(S, at);
        items.insert(items.begin() + at, std::move(S));
        return at;
    }
    items.push_back(std::move(S));
    return Count() - 1;
}

void TStringList::Insert(std::int64_t Index, std::string S) {
    // The index is not checked here; the INSERT callback checks it and refuses sorted lists.
    items.insert(items.begin() + Index, std::move(S));
}

void TStringList::Delete(std::int64_t Index) {
    items.erase(items.begin() + Index);
}

std::int64_t TStringList::IndexOf(const std::string& S) const {
    // A linear, case-insensitive search even when the list is sorted; returns the first match or
    // -1.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (CompareTextAscii(items[i], S) == 0)
            return static_cast<std::int64_t>(i);
    return -1;
}

std::int64_t TStringList::IndexOfName(const std::string& Name) const {
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Compares only the part before the first '=', so items without '=' never match.
        std::size_t eq = items[i].find('=');
        if (eq != std::string::npos && CompareTextAscii(items[i].substr(0, eq), Name) == 0)
            return static_cast<std::int64_t>(i);
    }
    return -1;
}

std::string TStringList::Text() const {
    // Every item, the last included, ends with CR LF; an empty list gives empty text.
    std::string out;
    for (const std::string& s : items) {
        out += s;
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(const std::string& S) {
    items.clear();
    std::size_t start = 0;
    // Splits at CR, LF or CR LF. A final break adds no empty item, but empty lines between breaks
    // are kept: "a\r\n\r\nb" gives "a", "" and "b".
    while (start < S.size()) {
        std::size_t end = S.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            items.push_back(S.substr(start));
            break;
        }
        items.push_back(S.substr(start, end - start));
        start = end + (S[end] == '\r' && end + 1 < S.size() && S[end + 1] == '\n' ? 2 : 1);
    }
    if (sorted)
        Sort();
}

std::string TStringList::CommaText() const {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        const std::string& s = items[i];
        // Items that are empty or hold a comma, a quote or any blank byte are quoted, with inner
        // quotes doubled: a b and x"y become "a b","x""y".
        bool quote = s.empty() || s.find_first_of(" ,\"") != std::string::npos ||
                     std::any_of(s.begin(), s.end(), isBlank);
        if (!quote) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

void TStringList::SetCommaText(const std::string& S) {
    // A quoted item runs to a lone quote, and a doubled quote inside it becomes one quote. An
    // unquoted item ends at a comma or any blank, so "a b" gives two items. A trailing comma adds
    // a last empty item: x, "y z", gives "x", "y z" and "".
    items.clear();
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < S.size() && isBlank(S[i]))
            ++i;
    };
    skipBlanks();
    while (i < S.size()) {
        std::string item;
        if (S[i] == '"') {
            ++i;
            while (i < S.size()) {
                if (S[i] == '"') {
                    if (i + 1 < S.size() && S[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += S[i++];
            }
        } else {
            while (i < S.size() && S[i] != ',' && !isBlank(S[i]))
                item += S[i++];
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (i < S.size() && S[i] == ',') {
            ++i;
            skipBlanks();
            if (i >= S.size())
                items.emplace_back();
        }
    }
    if (sorted)
        Sort();
}

std::string TStringList::Name(std::int64_t Index) const {
    const std::string& s = At(Index);
    std::size_t eq = s.find('=');
    // The name is the text before the first '=', or empty when the item has none.
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStringList::ValueOf(const std::string& Name) const {
    std::int64_t i = IndexOfName(Name);
    if (i < 0)
        return {};
    const std::string& s = At(i);
    // The value is everything after the first '='; IndexOfName only matches items that have one.
    return s.substr(s.find('=') + 1);
}

void TStringList::SetValue(const std::string& Name, const std::string& Value) {
    std::int64_t i = IndexOfName(Name);
    // An empty Value deletes the entry, if there is one. Otherwise the whole line is replaced or
    // added as Name=Value, using Name as passed, not the stored spelling.
    if (Value.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    if (i >= 0)
        Put(i, Name + "=" + Value);
    else
        Add(Name + "=" + Value);
}

void TStringList::SetSorted(bool V) {
    // Turning sorting on sorts the current items first; turning it off keeps their order.
    if (V && !sorted)
        Sort();
    sorted = V;
}

void TStringList::Sort() {
    // stable_sort keeps items that compare equal apart from case in their existing order.
    std::stable_sort(items.begin(), items.end(), [](const std::string& A, const std::string& B) {
        return CompareTextAscii(A, B) < 0;
    });
}

bool TStringList::Find(const std::string& S, std::int64_t& Index) const {
    // This binary search gives correct results only when the items are in CompareTextAscii order.
    // Index always receives the insertion point, found or not, which Add relies on.
    auto it = std::lower_bound(
        items.begin(), items.end(), S,
        [](const std::string& A, const std::string& B) { return CompareTextAscii(A, B) < 0; });
    Index = it - items.begin();
    return it != items.end() && CompareTextAscii(*it, S) == 0;
}

// --- Built-in class callbacks ---

namespace {

TStringList& list(HostCall& C) {
    return *static_cast<TStringList*>(C.Self());
}

std::int64_t index(HostCall& C, int Arg, std::int64_t Limit) {
    std::int64_t i = C.Int(Arg);
    // Reads argument Arg and raises unless 0 <= i < Limit. INSERT passes Count + 1, so inserting
    // at the end is allowed.
    if (i < 0 || i >= Limit)
        C.Raise("List index out of bounds (" + std::to_string(i) + ")");
    return i;
}

struct Entry {
    const char* Class;
    CallbackKind Kind;
    const char* Name;
    void (*Fn)(HostCall&);
};

// Lookup needs an exact match on class name, kind and member name, so each member is found only
// under the class listed here.
const Entry entries[] = {
    {"TOBJECT", CallbackKind::Method, "CREATE",
     [](HostCall& C) {
         // TObject.Create gives the object a one-byte allocation, freed by the matching deleter,
         // as its payload.
         C.Result().Obj = std::make_shared<ObjectRef>(
             nullptr, new char(0), [](void* P) { delete static_cast<char*>(P); });
     }},
    {"EXCEPTION", CallbackKind::Method, "CREATE",
     [](HostCall& C) {
         // The exception's message comes from argument 0; its class name is set to "Exception".
         C.Result().Obj =
             std::make_shared<ObjectRef>(nullptr, new ExceptionObject{"Exception", C.Str(0)},
                                         [](void* P) { delete static_cast<ExceptionObject*>(P); });
     }},
    {"EXCEPTION", CallbackKind::Getter, "MESSAGE",
     [](HostCall& C) { C.ReturnStr(static_cast<ExceptionObject*>(C.Self())->Message); }},
    {"EXCEPTION", CallbackKind::Setter, "MESSAGE",
     [](HostCall& C) { static_cast<ExceptionObject*>(C.Self())->Message = C.Str(0); }},
    {"TSTRINGLIST", CallbackKind::Method, "CREATE",
     [](HostCall& C) {
         C.Result().Obj = std::make_shared<ObjectRef>(
             nullptr, new TStringList, [](void* P) { delete static_cast<TStringList*>(P); });
     }},
    {"TSTRINGS", CallbackKind::Method, "ADD",
     [](HostCall& C) { C.ReturnInt(list(C).Add(C.Str(0))); }},
    {"TSTRINGS", CallbackKind::Method, "INSERT",
     [](HostCall& C) {
         TStringList& l = list(C);
         // Insert is refused on sorted lists so that their order holds.
         if (l.Sorted())
             C.Raise("Operation not allowed on sorted list");
         l.Insert(index(C, 0, l.Count() + 1), C.Str(1));
     }},
    {"TSTRINGS", CallbackKind::Method, "DELETE",
     [](HostCall& C) { list(C).Delete(index(C, 0, list(C).Count())); }},
    {"TSTRINGS", CallbackKind::Method, "CLEAR", [](HostCall& C) { list(C).Clear(); }},
    {"TSTRINGS", CallbackKind::Method, "INDEXOF",
     [](HostCall& C) { C.ReturnInt(list(C).IndexOf(C.Str(0))); }},
    {"TSTRINGS", CallbackKind::Method, "INDEXOFNAME",
     [](HostCall& C) { C.ReturnInt(list(C).IndexOfName(C.Str(0))); }},
    {"TSTRINGS", CallbackKind::Method, "ADDSTRINGS",
     [](HostCall& C) {
         auto* other = static_cast<TStringList*>(C.Object(0));
         if (!other)
             C.Raise("Access to a nil object");
         // The items are copied before adding, so adding a list to itself adds only its original
         // items instead of growing without end.
         TStringList copy = *other;
         for (std::int64_t i = 0; i < copy.Count(); ++i)
             list(C).Add(copy.At(i));
     }},
    {"TSTRINGS", CallbackKind::Method, "EXCHANGE",
     [](HostCall& C) {
         TStringList& l = list(C);
         // Both indices are checked against Count before the swap.
         l.Exchange(index(C, 0, l.Count()), index(C, 1, l.Count()));
     }},
    {"TSTRINGS", CallbackKind::Getter, "COUNT", [](HostCall& C) { C.ReturnInt(list(C).Count()); }},
    {"TSTRINGS", CallbackKind::Getter, "STRINGS",
     [](HostCall& C) { C.ReturnStr(list(C).At(index(C, 0, list(C).Count()))); }},
    {"TSTRINGS", CallbackKind::Setter, "STRINGS",
     [](HostCall& C) { list(C).Put(index(C, 0, list(C).Count()), C.Str(1)); }},
    {"TSTRINGS", CallbackKind::Getter, "TEXT", [](HostCall& C) { C.ReturnStr(list(C).Text()); }},
    {"TSTRINGS", CallbackKind::Setter, "TEXT", [](HostCall& C) { list(C).SetText(C.Str(0)); }},
    {"TSTRINGS", CallbackKind::Getter, "COMMATEXT",
     [](HostCall& C) { C.ReturnStr(list(C).CommaText()); }},
    {"TSTRINGS", CallbackKind::Setter, "COMMATEXT",
     [](HostCall& C) { list(C).SetCommaText(C.Str(0)); }},
    {"TSTRINGS", CallbackKind::Getter, "NAMES",
     [](HostCall& C) { C.ReturnStr(list(C).Name(index(C, 0, list(C).Count()))); }},
    {"TSTRINGS", CallbackKind::Getter, "VALUES",
     [](HostCall& C) { C.ReturnStr(list(C).ValueOf(C.Str(0))); }},
    {"TSTRINGS", CallbackKind::Setter, "VALUES",
     [](HostCall& C) { list(C).SetValue(C.Str(0), C.Str(1)); }},
    {"TSTRINGLIST", CallbackKind::Method, "SORT", [](HostCall& C) { list(C).Sort(); }},
    {"TSTRINGLIST", CallbackKind::Method, "FIND",
     [](HostCall& C) {
         std::int64_t at = 0;
         // The result tells whether the string was found, and var argument 1 receives the
         // insertion index either way.
         C.ReturnBool(list(C).Find(C.Str(0), at));
         C.SetInt(1, at);
     }},
    {"TSTRINGLIST", CallbackKind::Getter, "SORTED",
     [](HostCall& C) { C.ReturnBool(list(C).Sorted()); }},
    {"TSTRINGLIST", CallbackKind::Setter, "SORTED",
     [](HostCall& C) { list(C).SetSorted(C.Bool(0)); }},
};

} // namespace

HostFunction BuiltInCallback(const CallbackSlot& Slot) {
    // A linear search over entries by kind, class and name; an empty HostFunction means no
    // built-in callback matches the slot.
    for (const Entry& e : entries)
        if (e.Kind == Slot.Kind && Slot.ClassName == e.Class && Slot.Name == e.Name)
            return e.Fn;
    return {};
}

} // namespace tessaly::script
