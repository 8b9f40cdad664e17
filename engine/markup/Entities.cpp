/*
 * Converts between named character entities and single bytes through one ordered table, which is
 * used for both directions. TranslateEntities replaces each "&name;" with the byte of the first
 * row whose name begins with the written name, and copies unknown names as plain text.
 * EncodeEntities writes "&name;" for each byte that some row encodes. Both results are stripped of
 * bytes up to 32 at either end.
 */
#include "engine/markup/Entities.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tessaly {

namespace {

struct EntityRow {
    std::string_view Name;
    unsigned char Char;
};

// Order matters: the first row whose name begins with the written name wins.
constexpr std::array<EntityRow, 73> entityTable{{
    {"quot", 0x22},   {"amp", 0x26},    {"lt", 0x3C},     {"gt", 0x3E},     {"copy", 0xA9},
    {"shy", 0xAD},    {"reg", 0xAE},    {"Aacute", 0xC1}, {"Agrave", 0xC0}, {"Acirc", 0xC2},
    {"Atilde", 0xC3}, {"Auml", 0xC4},   {"Aring", 0xC5},  {"AElig", 0xC6},  {"Ccedil", 0xC7},
    {"Eacute", 0xC9}, {"Egrave", 0xC8}, {"Ecirc", 0xCA},  {"Euml", 0xCB},   {"Iacute", 0xCD},
    {"Igrave", 0xCC}, {"Icirc", 0xCE},  {"Iuml", 0xCF},   {"ETH", 0xD0},    {"Ntilde", 0xD1},
    {"Oacute", 0xD3}, {"Ograve", 0xD2}, {"Ocirc", 0xD4},  {"Otilde", 0xD5}, {"Ouml", 0xD6},
    {"Oslash", 0xD8}, {"Uacute", 0xDA}, {"Ugrave", 0xD9}, {"Ucirc", 0xDB},  {"Uuml", 0xDC},
    {"Yacute", 0xDD}, {"THORN", 0xDE},  {"szlig", 0xDF},  {"aacute", 0xE1}, {"agrave", 0xE0},
    {"acirc", 0xE2},  {"atilde", 0xE3}, {"auml", 0xE4},   {"aring", 0xE5},  {"aelig", 0xE6},
    {"ccedil", 0xE7}, {"eacute", 0xE9}, {"egrave", 0xE8}, {"ecirc", 0xEA},  {"euml", 0xEB},
    {"iacute", 0xED}, {"igrave", 0xEC}, {"icirc", 0xEE},  {"iuml", 0xEF},   {"eth", 0xF0},
    {"ntilde", 0xF1}, {"ograve", 0xF2}, {"oacute", 0xF3}, {"ocirc", 0xF4},  {"otilde", 0xF5},
    {"ouml", 0xF6},   {"oslash", 0xF8}, {"uacute", 0xFA}, {"ugrave", 0xF9}, {"ucirc", 0xFB},
    {"uuml", 0xFC},   {"yacute", 0xFD}, {"thorn", 0xFE},  {"yuml", 0xFF},   {"nbsp", 0xA0},
    {"trade", 0x99},  {"ndash", 0x2D},  {"mdash", 0x96},
}};

// Covers the space and every control byte.
bool isTrimmed(unsigned char c) {
    return c <= 32;
}

std::string_view trimmedPart(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isTrimmed(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && isTrimmed(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

void trimControls(std::string& s) {
    // A new string is made only when something was actually trimmed.
    const std::string_view kept = trimmedPart(s);
    if (kept.size() != s.size())
        s = std::string(kept);
}

// Name of the first row of groups 1 to 5 that encodes C, or empty.
std::string_view encodingName(unsigned char c) {
    // A fixed byte test comes first, so most characters skip the table search. The first matching
    // row in table order gives the name.
    const bool encoded = c == 0x22 || c == 0x26 || c == 0x3C || c == 0x3E || c == 0x99 ||
                         c == 0xA0 || c == 0xA9 || c == 0xAD || c == 0xAE ||
                         (c >= 0xC0 && c != 0xD7 && c != 0xF7);
    if (!encoded)
        return {};
    for (const EntityRow& row : entityTable)
        if (row.Char == c)
            return row.Name;
    return {};
}

} // namespace

std::string TranslateEntities(std::string_view Text) {
    // Without an entity the text stands as it is, trimmed.
    if (Text.find('&') == std::string_view::npos)
        return std::string(trimmedPart(Text));
    std::string out;
    out.reserve(Text.size());
    const std::size_t len = Text.size();
    std::size_t i = 0;
    while (i < len) {
        if (Text[i] != '&') {
            // The run up to the next "&" is copied as it stands.
            const std::size_t amp = std::min(Text.find('&', i), len);
            out.append(Text.substr(i, amp - i));
            i = amp;
            continue;
        }
        // The name runs to the first ";" found no further than the
        // second-to-last character; failing that, the last character stands
        // in for the ";".
        std::size_t semi = len - 1;
        // The search stops one short of the end, so a ";" in the last place is taken as the
        // default end point instead.
        for (std::size_t k = i + 1; k + 1 < len; ++k) {
            if (Text[k] == ';') {
                semi = k;
                break;
            }
        }
        const std::int64_t n = static_cast<std::int64_t>(semi) - static_cast<std::int64_t>(i) - 1;
        // An empty name drops two characters: "&;" disappears. An "&" as the last character (n =
        // -1) is dropped as well.
        if (n <= 0) {
            i += 2;
            continue;
        }
        const std::string_view name = Text.substr(i + 1, static_cast<std::size_t>(n));
        bool matched = false;
        for (const EntityRow& row : entityTable) {
            // This is a prefix match, so "&l;" becomes the byte of "lt", the first row whose name
            // begins with "l".
            if (row.Name.size() >= name.size() && row.Name.substr(0, name.size()) == name) {
                out += static_cast<char>(row.Char);
                matched = true;
                break;
            }
        }
        // An unknown name is copied without its "&" and ";", so "&foo;" becomes "foo".
        if (!matched)
            out += name;
        // The scan resumes after the ";", or after the last character when that stood in for it.
        i = semi + 1;
    }
    trimControls(out);
    return out;
}

std::string EncodeEntities(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (char ch : Text) {
        const std::string_view name = encodingName(static_cast<unsigned char>(ch));
        if (name.empty()) {
            out += ch;
        } else {
            out += '&';
            out += name;
            out += ';';
        }
    }
    // Encoded or not, leading and trailing bytes up to 32 are trimmed, as in TranslateEntities.
    trimControls(out);
    return out;
}

} // namespace tessaly
