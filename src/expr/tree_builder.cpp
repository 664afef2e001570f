/*
 * First, the constructor records for every token its bracket depth, its matching bracket and, for
 * operators, a rank. It also builds a segment tree that gives the best operator of any token range
 * in logarithmic steps. Build then works recursively: it strips brackets enclosing the whole range
 * and splits at the range's root operator when one lies at the range's outer depth. Otherwise it
 * treats the range as a function name followed by a bracketed argument list, split at the
 * separators of its own level.
 */
#include "expr/tree_builder.h"

#include "expr/expr_words.h"
#include "expr/parser_exception.h"

namespace dbf {

TreeBuilder::TreeBuilder(const ExprCollection& tokens) : tokens_(tokens)
{
    const int n = tokens.Count();
    depthBefore_.resize(static_cast<size_t>(n));
    match_.assign(static_cast<size_t>(n), -1);
    rank_.assign(static_cast<size_t>(n), -1);
    std::vector<int> open;
    int depth = 0;
    for (int i = 0; i < n; ++i) {
        const ExprWord* w = tokens.At(i);
        depthBefore_[static_cast<size_t>(i)] = depth;
        if (w->ResultKind() == ExprValueKind::vkOpenBracket) {
            ++depth;
            open.push_back(i);
        } else if (w->ResultKind() == ExprValueKind::vkCloseBracket) {
            --depth;
            if (!open.empty()) {
                match_[static_cast<size_t>(open.back())] = i;
                match_[static_cast<size_t>(i)] = open.back();
                open.pop_back();
            }
        } else if (w->IsOperatorWord()) {
            const auto* f = dynamic_cast<const Function*>(w);
            // An operator word that is no Function ranks 0.
            rank_[static_cast<size_t>(i)] = f ? f->OperatorRank() : 0;
        }
    }
    // Leaves start at size_, a power of two not below the token count. For example, 5 tokens give
    // 8 and a tree of 16 slots, with -1 where no operator is.
    size_ = 1;
    while (size_ < n) size_ *= 2;
    tree_.assign(static_cast<size_t>(2 * size_), -1);
    for (int i = 0; i < n; ++i)
        if (rank_[static_cast<size_t>(i)] >= 0) tree_[static_cast<size_t>(size_ + i)] = i;
    for (int i = size_ - 1; i >= 1; --i) {
        const int a = tree_[static_cast<size_t>(2 * i)];
        const int b = tree_[static_cast<size_t>(2 * i + 1)];
        tree_[static_cast<size_t>(i)] = Better(a, b) ? a : b;
    }
}

// Shallower first, then the larger rank, then the leftmost.
bool TreeBuilder::Better(int a, int b) const
{
    if (a < 0) return false;
    if (b < 0) return true;
    const int da = depthBefore_[static_cast<size_t>(a)], db = depthBefore_[static_cast<size_t>(b)];
    if (da != db) return da < db;
    const int ra = rank_[static_cast<size_t>(a)], rb = rank_[static_cast<size_t>(b)];
    if (ra != rb) return ra > rb;
    return a < b;
}

int TreeBuilder::FindRoot(int first, int last) const
{
    int best = -1;
    // The loop walks up from the half-open leaf range, taking the odd node at either edge before
    // halving, so each level adds at most two nodes.
    for (int lo = first + size_, hi = last + size_ + 1; lo < hi; lo /= 2, hi /= 2) {
        if (lo & 1) {
            const int c = tree_[static_cast<size_t>(lo++)];
            if (Better(c, best)) best = c;
        }
        if (hi & 1) {
            const int c = tree_[static_cast<size_t>(--hi)];
            if (Better(c, best)) best = c;
        }
    }
    // In f(a+b) the best operator is the + inside the brackets, which is deeper than f, so the
    // range has no root and is read as a call.
    if (best >= 0 && depthBefore_[static_cast<size_t>(best)] != depthBefore_[static_cast<size_t>(first)]) return -1;
    return best;
}

std::unique_ptr<EvalStep> TreeBuilder::Build(int first, int last, int level)
{
    if (level > kMaxDepth) throw ParserException(msg::kExpressionTooComplex);
    // Outer brackets around the whole range: ((a+b)) loses both pairs, (a)+(b) none.
    while (first < last && match_[static_cast<size_t>(first)] == last &&
           tokens_.At(first)->ResultKind() == ExprValueKind::vkOpenBracket) {
        ++first;
        --last;
    }
    // Empty brackets, as in "()", give no step.
    if (first > last) return nullptr;

    auto step = std::make_unique<EvalStep>();
    if (first == last) {
        step->TakeWord(tokens_.At(first));
        return step;
    }
    const int root = FindRoot(first, last);
    if (root >= 0) {
        step->TakeWord(tokens_.At(root));
        int slot = 0;
        // A prefix operator such as the - of "-a" has no left side, so its one operand goes into
        // slot 0.
        if (root > first) step->ArgSteps[slot++] = Build(first, root - 1, level + 1);
        if (root < last) step->ArgSteps[slot++] = Build(root + 1, last, level + 1);
        return step;
    }

    ExprWord* function = tokens_.At(first);
    if (!function->TakesArguments()) throw ParserException(msg::kOperatorMissing);
    step->TakeWord(function);
    // Text after the call would be ignored; refuse it instead.
    const int open = first + 1;
    if (tokens_.At(open)->ResultKind() != ExprValueKind::vkOpenBracket || match_[static_cast<size_t>(open)] != last)
        throw ParserException(msg::kOperatorMissing);
    int slot = 0;
    int start = open + 1;
    auto addArgument = [&](int argFirst, int argLast) {
        if (slot >= kMaxExprArgs) throw ParserException(msg::kTooManyArguments);
        step->ArgSteps[slot++] = Build(argFirst, argLast, level + 1);
    };
    // Jumping to the matching bracket keeps the commas of nested calls from splitting this call's
    // arguments.
    for (int q = start; q < last; ++q) {
        const ExprWord* w = tokens_.At(q);
        if (w->ResultKind() == ExprValueKind::vkOpenBracket) {
            q = match_[static_cast<size_t>(q)];
        } else if (w->ResultKind() == ExprValueKind::vkSeparator) {
            addArgument(start, q - 1);
            start = q + 1;
        }
    }
    // For "f()" start equals last, so this argument's range is empty and its slot holds null.
    addArgument(start, last - 1);
    return step;
}

}  // namespace dbf
