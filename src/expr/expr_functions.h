// The handlers of the built-in operators and functions.
#pragma once

#include "expr/eval_step.h"

#include <string_view>

namespace dbf::expr_functions {

// "+", "-", "*" or "/" for a letter pair such as "FI"; null for an unknown pair.
ExprHandler Arithmetic(char op, std::string_view pair);
// "=", "<", ">", "<=", ">=" or "<>" for a numeric letter pair.
ExprHandler NumericComparison(std::string_view op, std::string_view pair);
// A comparison of two strings by the user's locale collation.
ExprHandler StringComparison(std::string_view op, bool ignoreCase);
// "=" of two strings with star patterns on the right.
ExprHandler StarEqual(bool ignoreCase);

void Not(EvalStep& step);
void And(EvalStep& step);
void Or(EvalStep& step);
void StrFloat(EvalStep& step);
void StrInteger(EvalStep& step);
void Dtos(EvalStep& step);
void Substr(EvalStep& step);
void UpperCase(EvalStep& step);
void LowerCase(EvalStep& step);

// Widths and decimals of STR above this are refused.
inline constexpr int kMaxStrLength = 255;

}  // namespace dbf::expr_functions
