// Regression tests of faults found by fuzzing and by the measurements of
// bench_scaling, each named after what went wrong.
#include "engine/compress/Compressor.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaly {
namespace {

std::string repeat(const std::string& Text, int Count) {
    std::string out;
    for (int i = 0; i < Count; ++i)
        out += Text;
    return out;
}

// The rule pass asked for every container's closing tag by walking the list
// from the tag, which took time growing with the square of the nesting depth.
// Deeply nested renamed and deleted containers still come out as before.
TEST(Regression, DeeplyNestedContainersAreRenamedAndDeletedWithTheirClosingTags) {
    TCompressor compressor;
    compressor.FileOptions = std::make_unique<TFileOptionList>();
    TTagOptionList& set = *compressor.FileOptions->AddOptionSet();
    set.IgnoreUnknownTags = true;
    set.Add(TTagOption{.Name = "b", .ReplaceWith = "strong", .Container = true});
    set.Add(TTagOption{.Name = "font", .DeleteTag = true, .Container = true});

    const int depth = 3000;
    // An unclosed b at the start and a stray </b> at the end keep their names.
    compressor.ParseSource("<b>" + repeat("<b><font size=1>", depth) + "x" +
                               repeat("</font></b>", depth) + "</b></b>",
                           0);
    std::string output;
    compressor.WriteOutput(output);
    EXPECT_EQ(output, "<strong>" + repeat("<strong>", depth) + "x" + repeat("</strong>", depth) +
                          "</strong></b>");
}

} // namespace
} // namespace tessaly
