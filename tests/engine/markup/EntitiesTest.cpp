/*
 * Tests TranslateEntities and EncodeEntities on fixed cases, and checks on random text that
 * encoding and then decoding gives the text back.
 */
#include "engine/markup/Entities.h"

#include <gtest/gtest.h>

#include <random>

namespace tessaly {
namespace {

TEST(Entities, Translate) {
    struct Case {
        std::string In, Out;
    };
    // Both ends are trimmed of characters with codes 0 to 32. An "&" with no ";" after it drops
    // the rest of the text, as "AT&T" gives "AT" and "a&" gives "a", and "&;" disappears entirely.
    const Case cases[] = {
        {"a &lt;b&gt;", "a <b>"},
        {"  x  ", "x"},
        {"&Eacute;t&eacute;", "\xC9t\xE9"},
        {"&ograve;", "\xF2"},
        {"&oacute;", "\xF3"},
        {"AT&T", "AT"},
        {"x&;y", "xy"},
        {"&amp;", "&"},
        {"&a;", "&"},          // abbreviation: first row beginning with "a"
        {"&foo;bar", "foobar"}, // unknown name copied without & and ;
        {"&ndash;&mdash;&trade;&nbsp;x", "-\x96\x99\xA0x"},
        {"a&", "a"},
        {"&quot;&copy;&shy;&reg;", "\"\xA9\xAD\xAE"},
        {"&yuml;&THORN;&szlig;", "\xFF\xDE\xDF"},
        {"\x01\x20mid\x7F\x1F", "mid\x7F"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslateEntities(c.In), c.Out) << c.In;
}

TEST(Entities, Encode) {
    struct Case {
        std::string In, Out;
    };
    // Encoding trims both ends too. It writes "<", ">", "&" and the double quote as named entities
    // and lets some bytes pass unchanged.
    const Case cases[] = {
        {"\xD8\xF8\xDF", "&Oslash;&oslash;&szlig;"},
        {"a<b & \"c\">", "a&lt;b &amp; &quot;c&quot;&gt;"},
        {"\xD7\xF7-\x96", "\xD7\xF7-\x96"},
        {"\x99\xA0\xA9\xAD\xAE", "&trade;&nbsp;&copy;&shy;&reg;"},
        {" x ", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeEntities(c.In), c.Out) << c.In;
}

// Encoding then decoding gives the text back when it has no leading or
// trailing characters of codes 0 to 32.
TEST(Entities, RoundTrip) {
    // With seed 7, there are 2000 rounds of 1 to 30 random bytes. The ends are trimmed first
    // because both functions trim them, and an all-blank string becomes empty.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int len = 1 + static_cast<int>(rng() % 30);
        for (int i = 0; i < len; ++i)
            text += static_cast<char>(rng() % 256);
        while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
            text.erase(0, 1);
        while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
            text.pop_back();
        EXPECT_EQ(TranslateEntities(EncodeEntities(text)), text);
    }
}

} // namespace
} // namespace tessaly
