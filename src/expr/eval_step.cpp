#include "expr/eval_step.h"

#include "expr/expr_words.h"

namespace dbf {

EvalStep::~EvalStep()
{
    for (int i = 0; i < kMaxExprArgs; ++i)
        if (ArgCapacities[i] > 0) FreeExprBuffer(ArgValues[i]);
}

void EvalStep::TakeWord(ExprWord* newWord)
{
    Word = newWord;
    Handler = newWord->Handler();
    if (newWord->IsValueWord()) {
        ArgValues[0] = newWord->ValueRef();
        ArgValues[1] = newWord->FixedTextLength() >= 0 ? reinterpret_cast<uint8_t*>(newWord->TextLengthRef())
                                                        : nullptr;
    }
}

void EvalStep::AllocateArgBuffer(int i)
{
    constexpr int32_t kInitialSize = 32;
    ArgValues[i] = AllocateExprBuffer(kInitialSize);
    ArgCursors[i] = ArgValues[i];
    ArgCapacities[i] = kInitialSize;
}

}  // namespace dbf
