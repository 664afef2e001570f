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
// FoxPro's exact comparison (==) of texts: the same bytes, the same length.
void ExactTextEqual(EvalStep& step);

// Whether the handler is a comparison or a truth operator: it reads its
// arguments and stores a truth value, raising nothing and changing nothing.
bool RaisesNothing(ExprHandler handler);

void Not(EvalStep& step);
void And(EvalStep& step);
void Or(EvalStep& step);
void StrFloat(EvalStep& step);
void StrInteger(EvalStep& step);
void Dtos(EvalStep& step);
void Substr(EvalStep& step);
void UpperCase(EvalStep& step);
void LowerCase(EvalStep& step);
void Left(EvalStep& step);
void Right(EvalStep& step);
void LTrim(EvalStep& step);
void RTrim(EvalStep& step);
void AllTrim(EvalStep& step);
// IIF(condition, a, b) for texts, booleans, integers and the 8-byte kinds.
void IifText(EvalStep& step);
void IifByte(EvalStep& step);
void IifInteger(EvalStep& step);
void IifEight(EvalStep& step);
void Val(EvalStep& step);
void Ctod(EvalStep& step);
void Dtoc(EvalStep& step);
// The record number and deletion flag of the record being read (the
// parser's context).
void RecNo(EvalStep& step);
void Deleted(EvalStep& step);
void PadLeft(EvalStep& step);
void PadRight(EvalStep& step);
void StrZeroFloat(EvalStep& step);
void StrZeroInteger(EvalStep& step);

// Widths and decimals of STR above this are refused.
inline constexpr int kMaxStrLength = 255;

}  // namespace dbf::expr_functions
