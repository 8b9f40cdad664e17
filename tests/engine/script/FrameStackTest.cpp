#include "engine/script/ExecTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaly::script {
namespace {

bool isEmpty(const Value& Cell) {
    return Cell.I == 0 && Cell.S.empty() && !Cell.Obj;
}

// Frames cross from chunk to chunk (4096 cells each, a bigger frame gets a
// chunk of its own) and back, empty frames included (one before the first
// chunk exists); cells never move while their frame lives, and every frame
// starts with empty cells, whatever the frame before it left.
TEST(FrameStack, FramesCrossChunksAndStartEmpty) {
    FrameStack stack;
    const std::size_t sizes[] = {0, 3000, 1000, 200, 0, 5000, 10, 4096, 1};
    std::vector<Value*> frames;
    for (const std::size_t size : sizes) {
        Value* frame = stack.Push(size);
        for (std::size_t i = 0; i < size; ++i) {
            ASSERT_TRUE(isEmpty(frame[i])) << size << " " << i;
            frame[i].I = static_cast<std::int64_t>(size);
            frame[i].S = std::string(i % 2 == 0 ? 300 : 3, 'x');
            frame[i].Obj = std::make_shared<HeapObject>();
        }
        frames.push_back(frame);
    }
    for (std::size_t f = 0; f < frames.size(); ++f)
        for (std::size_t i = 0; i < sizes[f]; ++i)
            ASSERT_EQ(frames[f][i].I, static_cast<std::int64_t>(sizes[f])) << f << " " << i;
    for (std::size_t f = frames.size(); f-- > 0;) {
        stack.Pop(frames[f], sizes[f]);
        for (std::size_t i = 0; i < sizes[f]; ++i) {
            ASSERT_TRUE(isEmpty(frames[f][i])) << f << " " << i;
            // Big strings give their buffer back.
            ASSERT_LE(frames[f][i].S.capacity(), 256U);
        }
    }
    // The stack is empty again: the first frame comes from the first chunk.
    EXPECT_EQ(stack.Push(10), frames[1]);
}

} // namespace
} // namespace tessaly::script
