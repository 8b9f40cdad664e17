// RuntimeLibrary: the standard routines and classes behind scripts, as plain
// C++ on 8-bit strings.
//
// String routines follow the classic Pascal run-time library (1-based
// positions, Copy clamping its range, Trim removing control characters and
// spaces), Format understands %d %u %s %x %f %g %e %n %% with width,
// precision and left alignment, and TStringList keeps strings with the
// usual Add, Insert, Delete, IndexOf, Text, CommaText, Names and Values. The
// built-in classes' callbacks are handed to every executor.
#pragma once

#include "engine/script/HostCall.h"
#include "engine/script/Program.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaly::script {

std::optional<std::int64_t> ParseInteger(std::string_view S);
std::optional<double> ParseFloat(std::string_view S);
std::string FloatToStr(double V);
std::string IntToHex(std::int64_t V, std::int64_t Digits);
std::string CopyString(const std::string& S, std::int64_t Index, std::int64_t Count);
std::int64_t PosOf(const std::string& Sub, const std::string& S);
std::string TrimString(const std::string& S, bool Left, bool Right);
std::string ReplaceString(const std::string& S, const std::string& From, const std::string& To,
                          bool All, bool IgnoreCase);
std::int64_t CompareTextAscii(const std::string& A, const std::string& B);

using FormatArg = std::variant<std::int64_t, double, std::string>;
// Formats as the Pascal Format routine; nullopt when the format does not fit
// its arguments.
std::optional<std::string> FormatString(std::string_view Format,
                                        const std::vector<FormatArg>& Args);

class TStringList {
  public:
    std::int64_t Add(std::string S);
    void Insert(std::int64_t Index, std::string S);
    void Delete(std::int64_t Index);
    void Clear() { items.clear(); }
    std::int64_t IndexOf(const std::string& S) const;
    std::int64_t IndexOfName(const std::string& Name) const;
    std::int64_t Count() const { return static_cast<std::int64_t>(items.size()); }
    const std::string& At(std::int64_t Index) const {
        return items[static_cast<std::size_t>(Index)];
    }
    void Put(std::int64_t Index, std::string S) {
        items[static_cast<std::size_t>(Index)] = std::move(S);
    }
    void Exchange(std::int64_t A, std::int64_t B) {
        std::swap(items[static_cast<std::size_t>(A)], items[static_cast<std::size_t>(B)]);
    }
    std::string Text() const;
    void SetText(const std::string& S);
    std::string CommaText() const;
    void SetCommaText(const std::string& S);
    std::string Name(std::int64_t Index) const;
    std::string ValueOf(const std::string& Name) const;
    void SetValue(const std::string& Name, const std::string& Value);
    bool Sorted() const { return sorted; }
    void SetSorted(bool V);
    void Sort();
    bool Find(const std::string& S, std::int64_t& Index) const;

  private:
    std::vector<std::string> items;
    bool sorted = false;
};

// The callback of a built-in class member (TObject, Exception, TStrings,
// TStringList), or an empty function for any other slot.
HostFunction BuiltInCallback(const CallbackSlot& Slot);

} // namespace tessaly::script
