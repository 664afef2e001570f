#include "expr/expr_functions.h"

#include "expr/parser_exception.h"
#include "platform/code_pages.h"
#include "storage/dbf_common.h"
#include "platform/date_time.h"
#include "platform/locale_text.h"
#include "platform/text_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace dbf::expr_functions {
namespace {

// ---- operands -------------------------------------------------------------

// The operand of letter A in slot i, widened to the computation type T.
template <char A, typename T>
T Operand(const EvalStep& step, int i)
{
    if constexpr (A == 'I') return static_cast<T>(ArgValue<int32_t>(step, i));
    else if constexpr (A == 'L') return static_cast<T>(ArgValue<int64_t>(step, i));
    else return static_cast<T>(ArgValue<double>(step, i));
}

void StoreBool(EvalStep& step, bool value)
{
    const uint8_t b = value ? 1 : 0;
    step.Output.StoreBytes(&b, 1);
}

template <typename T>
void Store(EvalStep& step, T value)
{
    step.Output.StoreBytes(&value, sizeof value);
}

// ---- arithmetic -------------------------------------------------------------

template <char Op, typename U>
U WrappingOp(U a, U b)
{
    if constexpr (Op == '+') return a + b;
    else if constexpr (Op == '-') return a - b;
    else return a * b;
}

// Signed integer arithmetic that wraps on overflow; "/" truncates toward zero.
template <char Op, typename S>
S IntegerOp(S a, S b)
{
    using U = std::make_unsigned_t<S>;
    if constexpr (Op == '/') {
        if (b == 0) throw ExprArithmeticError("Division by zero");
        if (b == -1) return static_cast<S>(U(0) - static_cast<U>(a));  // wraps for the minimum
        return a / b;
    } else {
        return static_cast<S>(WrappingOp<Op, U>(static_cast<U>(a), static_cast<U>(b)));
    }
}

// Float arithmetic in extended precision, rounded once to a double.
template <char Op>
double FloatOp(long double a, long double b)
{
    long double r;
    if constexpr (Op == '+') r = a + b;
    else if constexpr (Op == '-') r = a - b;
    else if constexpr (Op == '*') r = a * b;
    else {
        if (b == 0) throw ExprArithmeticError("Floating point division by zero");
        r = a / b;
    }
    const double result = static_cast<double>(r);
    if (!std::isfinite(result) && std::isfinite(a) && std::isfinite(b))
        throw ExprArithmeticError(std::isnan(result) ? "Invalid floating point operation" : "Floating point overflow");
    return result;
}

template <char Op, char A, char B>
void Arith(EvalStep& step)
{
    if constexpr (A == 'F' || B == 'F') {
        Store(step, FloatOp<Op>(Operand<A, long double>(step, 0), Operand<B, long double>(step, 1)));
    } else if constexpr (A == 'L' || B == 'L') {
        Store(step, IntegerOp<Op, int64_t>(Operand<A, int64_t>(step, 0), Operand<B, int64_t>(step, 1)));
    } else {
        Store(step, IntegerOp<Op, int32_t>(Operand<A, int32_t>(step, 0), Operand<B, int32_t>(step, 1)));
    }
}

// ---- comparisons -----------------------------------------------------------

enum class Cmp { eq, lt, gt, le, ge, ne };

template <Cmp C, typename T>
bool Compare(T a, T b)
{
    if constexpr (C == Cmp::eq) return a == b;
    else if constexpr (C == Cmp::lt) return a < b;
    else if constexpr (C == Cmp::gt) return a > b;
    else if constexpr (C == Cmp::le) return a <= b;
    else if constexpr (C == Cmp::ge) return a >= b;
    else return !(a == b);
}

// Large integers meet floats exactly (extended precision holds all 64 bits).
template <Cmp C, char A, char B>
void NumCompare(EvalStep& step)
{
    if constexpr (A == 'F' || B == 'F') {
        StoreBool(step, Compare<C>(Operand<A, long double>(step, 0), Operand<B, long double>(step, 1)));
    } else {
        StoreBool(step, Compare<C>(Operand<A, int64_t>(step, 0), Operand<B, int64_t>(step, 1)));
    }
}

int CollateArgs(const EvalStep& step, bool ignoreCase)
{
    return CompareLocaleText(UserDefaultLcid(), ignoreCase, ArgText(step, 0), ArgText(step, 1));
}

template <Cmp C, bool IgnoreCase>
void TextCompare(EvalStep& step)
{
    StoreBool(step, Compare<C>(CollateArgs(step, IgnoreCase), 0));
}

template <typename Table>
ExprHandler ForPair(std::string_view pair, const Table& table)
{
    for (const auto& row : table)
        if (pair == row.pair) return row.handler;
    return nullptr;
}

struct PairHandler {
    const char* pair;
    ExprHandler handler;
};

template <char Op>
ExprHandler ArithFor(std::string_view pair)
{
    static const PairHandler table[] = {
        {"FF", Arith<Op, 'F', 'F'>}, {"FI", Arith<Op, 'F', 'I'>}, {"IF", Arith<Op, 'I', 'F'>},
        {"II", Arith<Op, 'I', 'I'>}, {"FL", Arith<Op, 'F', 'L'>}, {"IL", Arith<Op, 'I', 'L'>},
        {"LF", Arith<Op, 'L', 'F'>}, {"LL", Arith<Op, 'L', 'L'>}, {"LI", Arith<Op, 'L', 'I'>},
    };
    return ForPair(pair, table);
}

template <Cmp C>
ExprHandler CompareFor(std::string_view pair)
{
    static const PairHandler table[] = {
        {"FF", NumCompare<C, 'F', 'F'>}, {"FI", NumCompare<C, 'F', 'I'>}, {"IF", NumCompare<C, 'I', 'F'>},
        {"II", NumCompare<C, 'I', 'I'>}, {"FL", NumCompare<C, 'F', 'L'>}, {"IL", NumCompare<C, 'I', 'L'>},
        {"LF", NumCompare<C, 'L', 'F'>}, {"LL", NumCompare<C, 'L', 'L'>}, {"LI", NumCompare<C, 'L', 'I'>},
    };
    return ForPair(pair, table);
}

// ---- star patterns ------------------------------------------------------------

bool ContainsText(std::string_view value, std::string_view part, bool ignoreCase)
{
    if (!ignoreCase) return value.find(part) != std::string_view::npos;
    thread_local std::string upperValue, upperPart;
    upperValue.assign(value);
    upperPart.assign(part);
    UpperCaseAnsi(upperValue.data(), upperValue.size());
    UpperCaseAnsi(upperPart.data(), upperPart.size());
    return upperValue.find(upperPart) != std::string::npos;
}

template <bool IgnoreCase>
void StarEqualText(EvalStep& step)
{
    const std::string_view value = ArgText(step, 0);
    const std::string_view pattern = ArgText(step, 1);
    const size_t n = pattern.size(), m = value.size();
    const bool front = n > 0 && pattern.front() == '*';
    const bool back = n > 0 && pattern.back() == '*';
    const uint32_t lcid = UserDefaultLcid();
    bool result;
    if (front && (back || n == 1)) {
        // "*" and "**" match every value.
        result = n <= 2 || ContainsText(value, pattern.substr(1, n - 2), IgnoreCase);
    } else if (front) {
        result = m >= n - 1 && CompareLocaleText(lcid, IgnoreCase, value.substr(m - (n - 1)), pattern.substr(1)) == 0;
    } else if (back) {
        result = m >= n - 1 &&
                 CompareLocaleText(lcid, IgnoreCase, value.substr(0, n - 1), pattern.substr(0, n - 1)) == 0;
    } else {
        result = CompareLocaleText(lcid, IgnoreCase, value, pattern) == 0;
    }
    StoreBool(step, result);
}

// ---- number texts ---------------------------------------------------------------

bool Given(const EvalStep& step, int i) { return step.ArgKindCodes[i] != ExprValueKind::vkUnknown; }

int CheckedLength(int32_t value)
{
    if (value > kMaxStrLength) throw ParserException("STR length out of range");
    return value;
}

}  // namespace

ExprHandler Arithmetic(char op, std::string_view pair)
{
    switch (op) {
    case '+': return ArithFor<'+'>(pair);
    case '-': return ArithFor<'-'>(pair);
    case '*': return ArithFor<'*'>(pair);
    case '/': return ArithFor<'/'>(pair);
    default: return nullptr;
    }
}

ExprHandler NumericComparison(std::string_view op, std::string_view pair)
{
    if (op == "=") return CompareFor<Cmp::eq>(pair);
    if (op == "<") return CompareFor<Cmp::lt>(pair);
    if (op == ">") return CompareFor<Cmp::gt>(pair);
    if (op == "<=") return CompareFor<Cmp::le>(pair);
    if (op == ">=") return CompareFor<Cmp::ge>(pair);
    if (op == "<>") return CompareFor<Cmp::ne>(pair);
    return nullptr;
}

ExprHandler StringComparison(std::string_view op, bool ignoreCase)
{
    if (op == "=") return ignoreCase ? TextCompare<Cmp::eq, true> : TextCompare<Cmp::eq, false>;
    if (op == "<") return ignoreCase ? TextCompare<Cmp::lt, true> : TextCompare<Cmp::lt, false>;
    if (op == ">") return ignoreCase ? TextCompare<Cmp::gt, true> : TextCompare<Cmp::gt, false>;
    if (op == "<=") return ignoreCase ? TextCompare<Cmp::le, true> : TextCompare<Cmp::le, false>;
    if (op == ">=") return ignoreCase ? TextCompare<Cmp::ge, true> : TextCompare<Cmp::ge, false>;
    if (op == "<>") return ignoreCase ? TextCompare<Cmp::ne, true> : TextCompare<Cmp::ne, false>;
    return nullptr;
}

ExprHandler StarEqual(bool ignoreCase) { return ignoreCase ? StarEqualText<true> : StarEqualText<false>; }

void Not(EvalStep& step)
{
    const uint8_t b = ArgValue<uint8_t>(step, 0) ^ 1;
    step.Output.StoreBytes(&b, 1);
}

void And(EvalStep& step) { StoreBool(step, ArgValue<uint8_t>(step, 0) != 0 && ArgValue<uint8_t>(step, 1) != 0); }

void Or(EvalStep& step) { StoreBool(step, ArgValue<uint8_t>(step, 0) != 0 || ArgValue<uint8_t>(step, 1) != 0); }

void StrFloat(EvalStep& step)
{
    const bool widthGiven = Given(step, 1);
    const int width = widthGiven ? CheckedLength(ArgValue<int32_t>(step, 1)) : 18;
    int decimals = Given(step, 2) ? CheckedLength(ArgValue<int32_t>(step, 2)) : 0;
    decimals = std::clamp(decimals, 0, 18);
    char text[kMaxStrLength + kNumberTextCapacity];
    // The number fields' own writer: the same rounding and exponent form.
    int length = FormatDecimalNumber(text, ArgValue<double>(step, 0), decimals, 18, std::max(width, 1));
    if (widthGiven && length < width) {
        std::memmove(text + (width - length), text, static_cast<size_t>(length));
        std::memset(text, ' ', static_cast<size_t>(width - length));
        length = width;
    }
    if (length > width) length = std::max(width, 0);
    step.Output.AppendBytes(text, length);
}

void StrInteger(EvalStep& step)
{
    const int32_t value = ArgValue<int32_t>(step, 0);
    char text[2 * kMaxStrLength + 16];
    int length = 0;
    if (Given(step, 1)) {
        const int width = CheckedLength(ArgValue<int32_t>(step, 1));
        if (width > 0) {
            FormatIntPadded(value, width, text, ' ');
            length = width;
        }
        // Given decimals always bring the point, even when there are none.
        if (Given(step, 2)) {
            const int decimals = std::max(CheckedLength(ArgValue<int32_t>(step, 2)), 0);
            text[length++] = '.';
            std::memset(text + length, '0', static_cast<size_t>(decimals));
            length += decimals;
        }
    } else {
        // The digit routine writes no sign; a negative number keeps its own.
        if (value < 0) text[length++] = '-';
        length += FormatIntDigits(value, text + length);
    }
    step.Output.AppendBytes(text, length);
}

void Dtos(EvalStep& step)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(ArgValue<double>(step, 0), year, month, day);
    char text[32];
    int length = 8;
    if (year >= 0 && year <= 9999) {
        const int parts[] = {year / 100, year % 100, month, day};
        for (int i = 0; i < 4; ++i) {
            text[2 * i] = static_cast<char>('0' + parts[i] / 10);
            text[2 * i + 1] = static_cast<char>('0' + parts[i] % 10);
        }
    } else {
        length = std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    }
    step.Output.AppendBytes(text, length);
}

void Substr(EvalStep& step)
{
    const char* text = ArgText(step, 0);
    const int64_t start = ArgValue<int32_t>(step, 1);
    const int64_t count = ArgValue<int32_t>(step, 2);
    const auto length = static_cast<int64_t>(std::strlen(text));
    if (start >= 1 && count >= 0 && start - 1 + count <= length)
        step.Output.AppendBytes(text + start - 1, static_cast<int32_t>(count));
    else
        step.Output.AppendBytes(text, 0);
}

namespace {
template <bool Upper>
void MapCase(EvalStep& step)
{
    const char* text = ArgText(step, 0);
    const auto length = static_cast<int32_t>(std::strlen(text));
    DynamicType& out = step.Output;
    const auto at = out.CursorRef() - out.BufferRef();
    out.AppendBytes(text, length);
    char* copy = reinterpret_cast<char*>(out.BufferRef() + at);
    if constexpr (Upper) UpperCaseAnsi(copy, static_cast<size_t>(length));
    else LowerCaseAnsi(copy, static_cast<size_t>(length));
}
}  // namespace

void UpperCase(EvalStep& step) { MapCase<true>(step); }
void LowerCase(EvalStep& step) { MapCase<false>(step); }

}  // namespace dbf::expr_functions
