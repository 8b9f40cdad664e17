/*
 * Implements the out-of-line half of the executable tree. FrameStack's inline Push and Pop call
 * pushChunk and popChunk only when a frame crosses a chunk boundary, and enter moves top and limit
 * to the chosen chunk. Stmt::Run spends Context::Budget and calls Tick when it runs out; Tick
 * refills Budget from StepsLeft in slices of at most checkInterval. Fail and Locate stamp errors
 * with the running position, through Program::LineColumn. Expr's default Int, Float and Str read
 * through Get, and Get calls the accessor of the static type, so each node overrides one side.
 */
#include "engine/script/ExecTree.h"

#include "engine/script/Program.h"

#include <algorithm>

namespace tessaly::script {

namespace {
constexpr std::size_t chunkCells = 4096;
constexpr std::int64_t checkInterval = 4096;
} // namespace

Value* FrameStack::pushChunk(std::size_t Count) {
    // The frame does not fit in the current chunk: the next one that has room.
    std::size_t next = chunks.empty() ? 0 : current + 1;
    // Skips later chunks too small for the frame, reusing chunks kept from earlier deeper calls
    // before allocating.
    while (next < chunks.size() && chunks[next].Size < Count)
        ++next;
    if (next == chunks.size()) {
        Chunk chunk;
        // A frame larger than a chunk gets a chunk of its own size: Count 10000 gives 10000 cells,
        // Count 10 gives 4096.
        chunk.Size = std::max(chunkCells, Count);
        chunk.Cells = std::make_unique<Value[]>(chunk.Size);
        chunks.push_back(std::move(chunk));
    }
    // enter puts top at the chunk's first cell, so the frame starts there and the free tail of the
    // previous chunk stays unused.
    enter(next);
    Value* frame = top;
    top += Count;
    return frame;
}

void FrameStack::popChunk(Value* Frame) {
    // Frames are popped in reverse order of pushing: the frame lies in the
    // current chunk or in one before it.
    std::size_t chunk = current;
    // Walks backwards from the current chunk, relying on frames being popped in reverse order of
    // pushing.
    while (!(chunks[chunk].Cells.get() <= Frame &&
             Frame < chunks[chunk].Cells.get() + chunks[chunk].Size))
        --chunk;
    // enter resets top to the chunk start, so top must be set to Frame after it.
    enter(chunk);
    top = Frame;
}

void FrameStack::enter(std::size_t Chunk) {
    current = Chunk;
    chunkStart = chunks[Chunk].Cells.get();
    top = chunkStart;
    limit = chunkStart + chunks[Chunk].Size;
}

void Context::Tick() {
    if (StopFlag && StopFlag->load(std::memory_order_relaxed))
        Fail(ErrorCode::Stopped, "Stopped by the host");
    if (StepsLeft <= 0)
        Fail(ErrorCode::StepLimit, "The call ran out of its step budget (endless loop?)");
    // With StepsLeft 10000: Budget 4096 and StepsLeft 5904. Budget then becomes 4095, because the
    // statement that called Tick counts as one.
    Budget = std::min(StepsLeft, checkInterval);
    StepsLeft -= Budget;
    --Budget;
}

void Context::Fail(ErrorCode Code, std::string Message) const {
    RuntimeError e(Code, std::move(Message));
    Locate(e);
    throw e;
}

void Context::Locate(RuntimeError& E) const {
    // An error already located keeps the innermost position, where it was raised.
    if (E.Position >= 0)
        return;
    E.Position = Pos;
    if (Prog)
        Prog->LineColumn(Pos, E.Line, E.Column);
    if (Proc)
        E.Procedure = Proc->Spelling;
}

std::int64_t Expr::Int(Context& C) {
    Value v;
    Get(C, v);
    return v.I;
}

double Expr::Float(Context& C) {
    Value v;
    Get(C, v);
    return v.F;
}

std::string Expr::Str(Context& C) {
    Value v;
    Get(C, v);
    return std::move(v.S);
}

void Expr::Get(Context& C, Value& Out) {
    switch (T->Kind) {
    case TypeKind::Float:
        Out.F = Float(C);
        break;
    case TypeKind::String:
        Out.S = Str(C);
        break;
    default:
        Out.I = Int(C);
        break;
    }
}

std::shared_ptr<Aggregate> NewAggregate(Context& C, std::size_t Count) {
    // Without a counter nothing is limited. With MaxCells 8388608 and 8388600 live, Count 10
    // fails.
    if (C.LiveCells && *C.LiveCells + static_cast<std::int64_t>(Count) > C.MaxCells)
        C.Fail(ErrorCode::OutOfMemory, "Arrays and records take more memory than allowed");
    return std::make_shared<Aggregate>(Count, C.LiveCells);
}

void InitValue(Context& C, const Type* T, Value& Cell) {
    if (T->Kind == TypeKind::Record) {
        auto agg = NewAggregate(C, T->Fields.size());
        for (std::size_t i = 0; i < T->Fields.size(); ++i)
            InitValue(C, T->Fields[i].T, agg->Items[i]);
        Cell.Obj = std::move(agg);
    } else if (T->Kind == TypeKind::Array) {
        // Bounds Low..High give High-Low+1 cells, so 1..10 gives 10.
        auto agg = NewAggregate(C, static_cast<std::size_t>(T->High - T->Low + 1));
        for (Value& item : agg->Items)
            InitValue(C, T->Element, item);
        Cell.Obj = std::move(agg);
    }
}

void CopyValue(Context& C, const Type* T, const Value& From, Value& Out) {
    switch (T->Kind) {
    case TypeKind::String:
        Out.S = From.S;
        break;
    case TypeKind::Float:
        Out.F = From.F;
        break;
    case TypeKind::Record:
    case TypeKind::Array: {
        const auto* src = static_cast<const Aggregate*>(From.Obj.get());
        // A missing aggregate copies as a missing one, not as a fresh empty one.
        if (!src) {
            Out.Obj.reset();
            break;
        }
        auto agg = NewAggregate(C, src->Items.size());
        for (std::size_t i = 0; i < src->Items.size(); ++i)
            CopyValue(C, T->Kind == TypeKind::Record ? T->Fields[i].T : T->Element, src->Items[i],
                      agg->Items[i]);
        Out.Obj = std::move(agg);
        break;
    }
    case TypeKind::Set:
        if (From.Obj)
            Out.Obj = std::make_shared<SetValue>(*static_cast<const SetValue*>(From.Obj.get()));
        else
            Out.Obj.reset();
        break;
    case TypeKind::Class:
    case TypeKind::DynArray:
        // Objects and dynamic arrays share the same pointee after the copy.
        Out.Obj = From.Obj;
        break;
    default:
        Out.I = From.I;
        break;
    }
}

void Program::LineColumn(std::int32_t Offset, std::int32_t& Line, std::int32_t& Column) const {
    // upper_bound counts the line starts at or before Offset, which is the 1-based line. With
    // LineStarts {0, 12, 30} and Offset 15, index is 2, so Line is 2 and Column is 15-12+1=4.
    auto it = std::upper_bound(LineStarts.begin(), LineStarts.end(), Offset);
    std::size_t index = static_cast<std::size_t>(it - LineStarts.begin());
    if (index == 0) {
        Line = 1;
        Column = Offset + 1;
        return;
    }
    Line = static_cast<std::int32_t>(index);
    Column = Offset - LineStarts[index - 1] + 1;
}

} // namespace tessaly::script
