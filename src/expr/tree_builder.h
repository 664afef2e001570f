// Builds the expression tree of a checked token list: the operator of the
// largest rank at the outer bracket level of a range is its root (the leftmost
// of equal ranks, so arithmetic groups to the right), and a range without one
// is a single word or a function call.
#pragma once

#include "expr/eval_step.h"
#include "expr/expr_lists.h"

#include <memory>
#include <vector>

namespace dbf {

class TreeBuilder {
public:
    // The token list must have balanced, properly nested brackets.
    explicit TreeBuilder(const ExprCollection& tokens);
    // The tree of the whole list; null for an empty list.
    std::unique_ptr<EvalStep> Build() { return Build(0, tokens_.Count() - 1, 0); }

    // Deeper trees are refused, so that the recursive passes over a tree stay
    // well inside the stack.
    static constexpr int kMaxDepth = 1000;

private:
    std::unique_ptr<EvalStep> Build(int first, int last, int level);
    // The root operator of a range at its outer level, or -1.
    int FindRoot(int first, int last) const;
    bool Better(int a, int b) const;

    const ExprCollection& tokens_;
    std::vector<int> depthBefore_;  // bracket depth in front of each token
    std::vector<int> match_;        // position of the matching bracket, or -1
    std::vector<int> rank_;         // operator rank, or -1 for other words
    std::vector<int> tree_;         // segment tree of the best operator per span
    int size_ = 0;
};

}  // namespace dbf
