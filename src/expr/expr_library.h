// The seven start-up word lists of the expression language: every operator
// and function, made once for the process and shared by all parsers.
#pragma once

#include "expr/expr_lists.h"

namespace dbf {

class ExprWordLists {
public:
    ExprWordLists();
    ExprWordLists(const ExprWordLists&) = delete;
    ExprWordLists& operator=(const ExprWordLists&) = delete;

    ExpressList GeneralWords;
    ExpressList CaselessOrderWords;
    ExpressList CaselessEqualWords;
    ExpressList CaselessStarEqualWords;
    ExpressList ExactOrderWords;
    ExpressList ExactEqualWords;
    ExpressList ExactStarEqualWords;
};

// The lists of the process, made on first use (the program asks for them at
// start-up) and freed at its end; parsers hold their words by count, so they
// may outlive the lists.
const ExprWordLists& StartupWordLists();

// Fills a parser's word list: the general words and the string comparisons
// chosen by case and star-pattern settings.
void LoadStartupWords(ExpressList& words, bool ignoreCase, bool partialCompare);

// Operator ranks: the larger, the later the operator applies.
namespace operator_rank {
inline constexpr int kArithmetic = 40;
inline constexpr int kComparison = 80;
inline constexpr int kNot = 85;
inline constexpr int kAnd = 90;
inline constexpr int kOr = 100;
}  // namespace operator_rank

}  // namespace dbf
