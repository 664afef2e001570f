// One evaluation step: first a node of the expression tree, then, unchanged,
// an element of the evaluation list.
#pragma once

#include "expr/dynamic_type.h"
#include "expr/expr_value.h"

#include <array>
#include <cstring>
#include <memory>

namespace dbf {

class ExprWord;
struct EvalStep;

// What a parser's handlers may ask about the value being computed: the code
// page of its texts and the record it reads.
struct EvalContext {
    int32_t CodePage = 0;  // 0: the system's ANSI code page
    const uint8_t* Record = nullptr;
    int32_t RecNo = 0;
};

// Evaluates a word: reads the arguments through the step's ArgValues and
// writes the value through its Output.
using ExprHandler = void (*)(EvalStep& step);

struct EvalStep {
    EvalStep() { ArgKindCodes.fill(ExprValueKind::vkUnknown); }
    ~EvalStep();
    EvalStep(const EvalStep&) = delete;
    EvalStep& operator=(const EvalStep&) = delete;

    // Takes the word and its handler; a value word's step reads the value
    // (and a fixed text length) through its first argument slots.
    void TakeWord(ExprWord* newWord);
    // Allocates the 32-byte buffer of argument slot i.
    void AllocateArgBuffer(int i);

    ExprHandler Handler = nullptr;
    DynamicType Output;
    ExprWord* Word = nullptr;
    bool RestartOutput = false;
    // The left operand of AND/OR: when its truth value is SkipWhen, the next
    // SkipCount steps (the right operand, which raises nothing and changes
    // nothing) are passed over; the operator's result is the same either way.
    int32_t SkipCount = 0;
    uint8_t SkipWhen = 0;
    // The parser's context; set when the step is linked.
    const EvalContext* Context = nullptr;
    std::array<uint8_t*, kMaxExprArgs> ArgValues{};
    std::array<uint8_t*, kMaxExprArgs> ArgCursors{};
    std::array<int32_t, kMaxExprArgs> ArgCapacities{};  // > 0 only for buffers this step owns
    std::array<ExprValueKind, kMaxExprArgs> ArgKindCodes{};
    std::array<std::unique_ptr<EvalStep>, kMaxExprArgs> ArgSteps;

    // Compile-time bookkeeping.
    bool Resolved = false;
    bool DependsOnData = false;
};

// Reads the value in an argument slot.
template <typename T>
inline T ArgValue(const EvalStep& step, int i)
{
    T value;
    std::memcpy(&value, step.ArgValues[i], sizeof value);
    return value;
}
inline const char* ArgText(const EvalStep& step, int i) { return reinterpret_cast<const char*>(step.ArgValues[i]); }

}  // namespace dbf
