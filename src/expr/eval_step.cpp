/*
 * Fills an evaluation step from its word and frees the argument buffers the step allocated itself.
 * Slots that point at a word's own value have zero capacity, so the destructor never frees them.
 */
#include "expr/eval_step.h"

#include "expr/expr_words.h"

namespace dbf {

EvalStep::~EvalStep()
{
    // Only slots with a positive capacity came from AllocateArgBuffer; the others point into words
    // or other steps.
    for (int i = 0; i < kMaxExprArgs; ++i)
        if (ArgCapacities[i] > 0) FreeExprBuffer(ArgValues[i]);
}

void EvalStep::TakeWord(ExprWord* newWord)
{
    Word = newWord;
    Handler = newWord->Handler();
    // A variable that loads itself does so when its step runs.
    if (const auto* variable = dynamic_cast<const Variable*>(newWord); variable && variable->Loader())
        Handler = value_handlers::LoadThenCopy;
    // A value word's step does no computing of its own: slot 0 points at the word's value and slot
    // 1 at its fixed text length, or is null when it has none.
    if (newWord->IsValueWord()) {
        ArgValues[0] = newWord->ValueRef();
        ArgValues[1] = newWord->FixedTextLength() >= 0 ? reinterpret_cast<uint8_t*>(newWord->TextLengthRef())
                                                        : nullptr;
    }
}

// The positive capacity marks the slot as owned, so the destructor frees it. The cursor starts at
// the block's beginning.
void EvalStep::AllocateArgBuffer(int i)
{
    constexpr int32_t kInitialSize = 32;
    ArgValues[i] = AllocateExprBuffer(kInitialSize);
    ArgCursors[i] = ArgValues[i];
    ArgCapacities[i] = kInitialSize;
}

}  // namespace dbf
