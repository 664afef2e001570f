#include "expr/expr_functions.h"

#include "expr/parser_exception.h"
#include "expr/star_match.h"
#include "platform/code_pages.h"
#include "storage/dbf_common.h"
#include "platform/date_time.h"
#include "platform/locale_text.h"
#include "platform/text_conversion.h"

#include <algorithm>
#include <vector>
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
    // The letter fixes the slot's stored size: 4 bytes for I, 8 for L, otherwise an 8-byte double.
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
    // Division is done on the signed type, so the quotient truncates toward zero: -7 / 2 gives -3.
    if constexpr (Op == '/') {
        if (b == 0) throw ExprArithmeticError(msg::kDivisionByZero);
        // Negating in unsigned arithmetic avoids the overflow of the minimum / -1; the minimum
        // comes back unchanged.
        if (b == -1) return static_cast<S>(U(0) - static_cast<U>(a));  // wraps for the minimum
        return a / b;
    } else {
        // Unsigned arithmetic wraps modulo 2^N, so in 32 bits 2147483647 + 1 becomes -2147483648
        // after the cast back.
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
        if (b == 0) throw ExprArithmeticError(msg::kFloatDivisionByZero);
        r = a / b;
    }
    // Raises only when finite operands give a non-finite double. 1e308 * 10 raises an overflow,
    // but an infinite operand simply carries through.
    const double result = static_cast<double>(r);
    if (!std::isfinite(result) && std::isfinite(a) && std::isfinite(b))
        throw ExprArithmeticError(std::isnan(result) ? msg::kInvalidFloatOperation : msg::kFloatOverflow);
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
    // Not-equal is written as the negation of ==, so a NaN operand is unequal to everything.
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

// The code page of the step's texts: the table's for raw fields, else ANSI.
int TextCodePage(const EvalStep& step)
{
    // A context code page of 0, or no context at all, falls back to the system ANSI code page.
    const int codePage = step.Context ? step.Context->CodePage : 0;
    return codePage != 0 ? codePage : AnsiCodePage();
}

int CollateArgs(const EvalStep& step, bool ignoreCase)
{
    return CompareLocaleText(UserDefaultLcid(), TextCodePage(step), ignoreCase, ArgText(step, 0), ArgText(step, 1));
}

template <Cmp C, bool IgnoreCase>
void TextCompare(EvalStep& step)
{
    // Equality has its own test. The orderings compare the sign of the collation result with 0, so
    // "<" holds when it is negative.
    if constexpr (C == Cmp::eq || C == Cmp::ne) {
        const bool equal =
            LocaleTextEqual(UserDefaultLcid(), TextCodePage(step), IgnoreCase, ArgText(step, 0), ArgText(step, 1));
        StoreBool(step, C == Cmp::eq ? equal : !equal);
    } else {
        StoreBool(step, Compare<C>(CollateArgs(step, IgnoreCase), 0));
    }
}

// A linear search on the two-letter pair; a pair not in the table gives a null handler.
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
    // One row for each of the nine pairs of I, L and F; the table is built once for each operator.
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

template <bool IgnoreCase>
void StarEqualText(EvalStep& step)
{
    // Value and pattern are the two zero-terminated argument texts.
    const std::string_view value = ArgText(step, 0);
    const std::string_view pattern = ArgText(step, 1);
    const int cp = TextCodePage(step);
    bool result = false;
    // Case-sensitive prefixes and whole texts are mostly decided on the bytes.
    if (IgnoreCase || !StarPrefixOnBytes(value, pattern, AsciiTextsCompareApart(cp), result))
        result = StarMatchByRule(UserDefaultLcid(), cp, IgnoreCase, value, pattern);
    StoreBool(step, result);
}

// ---- number texts ---------------------------------------------------------------

bool Given(const EvalStep& step, int i) { return step.ArgKindCodes[i] != ExprValueKind::vkUnknown; }

// Checks only the upper bound: negative counts pass through, and each caller treats them in its
// own way.
int CheckedLength(int32_t value)
{
    if (value > kMaxStrLength) throw ParserException(msg::kStrLengthRange);
    return value;
}

}  // namespace

// Any operator other than the four gives a null handler.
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

// Chooses among twelve instances by operator and case flag; an unknown operator gives null.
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

// Compares bytes, with no code page or case rules.
void ExactTextEqual(EvalStep& step)
{
    StoreBool(step, std::string_view(ArgText(step, 0)) == std::string_view(ArgText(step, 1)));
}

// Compares function pointers. The list is built once, on the first call, from the same factories
// that give the handlers out. Arithmetic is absent, since division and float overflow can raise.
bool RaisesNothing(ExprHandler handler)
{
    static const std::vector<ExprHandler> known = [] {
        std::vector<ExprHandler> list{And, Or, Not, StarEqual(false), StarEqual(true), ExactTextEqual};
        for (const char* op : {"=", "<", ">", "<=", ">=", "<>"}) {
            list.push_back(StringComparison(op, false));
            list.push_back(StringComparison(op, true));
            for (const char* pair : {"FF", "FI", "IF", "II", "FL", "IL", "LF", "LL", "LI"})
                list.push_back(NumericComparison(op, pair));
        }
        return list;
    }();
    return handler && std::find(known.begin(), known.end(), handler) != known.end();
}

// Flipping the low bit inverts the stored 0 or 1 without testing it.
void Not(EvalStep& step)
{
    const uint8_t b = ArgValue<uint8_t>(step, 0) ^ 1;
    step.Output.StoreBytes(&b, 1);
}

void And(EvalStep& step) { StoreBool(step, ArgValue<uint8_t>(step, 0) != 0 && ArgValue<uint8_t>(step, 1) != 0); }

void Or(EvalStep& step) { StoreBool(step, ArgValue<uint8_t>(step, 0) != 0 || ArgValue<uint8_t>(step, 1) != 0); }

// Without a width, the number keeps its natural length and is not padded. With a width, it is
// right-justified in blanks: width 6 on "3.50" gives "  3.50". A result wider than the width keeps
// only its leftmost width bytes.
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
    // With a width, the value is right-justified in blanks to exactly that width, and a width of 0
    // or below writes no digits. With width 5 and decimals 2, 42 becomes "   42.00".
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
        // Without a width, the text is only as long as the digits and any sign.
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
    // Years 0 to 9999 come out as four year digits, then two for the month and two for the day,
    // from the two halves of the year. Any other year goes through snprintf and may be longer than
    // 8.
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

// The start is 1-based. With "ABCDE", start 2 and count 3 give "BCD", and start 2 alone gives
// "BCDE". Any range that leaves the text gives the empty text.
void Substr(EvalStep& step)
{
    const char* text = ArgText(step, 0);
    const int64_t start = ArgValue<int32_t>(step, 1);
    const auto length = static_cast<int64_t>(std::strlen(text));
    // Without a count: the rest of the text from start.
    const int64_t count = Given(step, 2) ? ArgValue<int32_t>(step, 2) : length - start + 1;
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
    // Kept as an offset, because the append may move the buffer; the copy is then converted in
    // place.
    const auto at = out.CursorRef() - out.BufferRef();
    out.AppendBytes(text, length);
    char* copy = reinterpret_cast<char*>(out.BufferRef() + at);
    if constexpr (Upper) UpperCaseText(TextCodePage(step), copy, static_cast<size_t>(length));
    else LowerCaseText(TextCodePage(step), copy, static_cast<size_t>(length));
}

void AppendText(EvalStep& step, std::string_view text)
{
    step.Output.AppendBytes(text.data(), static_cast<int32_t>(text.size()));
}

// A count argument as a length within the text: below 0 counts as 0.
size_t Clamp(int32_t count, size_t length) { return count <= 0 ? 0 : std::min(static_cast<size_t>(count), length); }

// Only the space counts as blank; tabs and zero bytes are kept.
bool IsBlankByte(char c) { return c == ' '; }

std::string_view TrimLeft(std::string_view text)
{
    size_t b = 0;
    while (b < text.size() && IsBlankByte(text[b])) ++b;
    return text.substr(b);
}

std::string_view TrimRight(std::string_view text)
{
    size_t e = text.size();
    while (e > 0 && IsBlankByte(text[e - 1])) --e;
    return text.substr(0, e);
}

// The fill is the first character of the third argument, or a blank when that is absent or empty.
// A text at least as long as the width is cut to its leftmost width bytes for both sides. PADL on
// "ab" to 5 with "*" gives "***ab".
template <bool Left>
void Pad(EvalStep& step)
{
    const std::string_view text = ArgText(step, 0);
    const int32_t width = ArgValue<int32_t>(step, 1);
    if (width > kMaxStrLength) throw ParserException(msg::kPadLengthRange);
    const size_t n = Clamp(width, std::numeric_limits<size_t>::max());
    const char fill = Given(step, 2) && ArgText(step, 2)[0] != 0 ? ArgText(step, 2)[0] : ' ';
    char buffer[kMaxStrLength];
    if (text.size() >= n) {
        AppendText(step, text.substr(0, n));
        return;
    }
    const size_t gap = n - text.size();
    std::memset(buffer, fill, gap);
    if (Left) {
        std::memcpy(buffer + gap, text.data(), text.size());
    } else {
        // For right padding, the fill bytes are moved behind the text's place before the text is
        // copied to the front.
        std::memmove(buffer + text.size(), buffer, gap);
        std::memcpy(buffer, text.data(), text.size());
    }
    AppendText(step, std::string_view(buffer, n));
}

// A date as dBase shows it by default (SET DATE AMERICAN, century off).
std::string DateText(double value)
{
    // The empty date, 0, shows as blank digit positions.
    if (value == 0) return "  /  /  ";
    int year = 0, month = 0, day = 0;
    DecodeDate(value, year, month, day);
    char text[32];
    // Adding 100 before the second modulo keeps a negative year's two digits from going negative.
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", month % 100, day % 100, ((year % 100) + 100) % 100);
    return text;
}

// mm/dd/yy or mm/dd/yyyy (any non-digit separates); a two-digit year is of
// the 1900s. Anything else is the empty date, 0.
double DateOfText(std::string_view text)
{
    // A part takes at most 4 digits. A non-digit after digits ends the part, and blanks before a
    // part are skipped. Any other character where a part should start yields 0. Text after the
    // third part is ignored.
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            if (digits[part] >= 4) return 0;
            parts[part] = parts[part] * 10 + (c - '0');
            ++digits[part];
        } else if (digits[part] > 0) {
            if (++part > 2) break;
        } else if (c != ' ') {
            return 0;
        }
    }
    if (digits[0] == 0 || digits[1] == 0 || digits[2] == 0) return 0;
    int year = parts[2];
    // A year written with one or two digits has 1900 added.
    if (digits[2] <= 2) year += 1900;
    DateTime date = 0;
    // An impossible month or day gives the empty date, 0.
    return TryEncodeDate(year, parts[0], parts[1], date) ? date : 0;
}

// The number a text begins with after blanks ("12abc" is 12); 0 when none.
double NumberOfText(std::string_view text)
{
    // Takes an optional sign, digits, an optional point and more digits, and parses only that
    // prefix. Text that gives nothing, such as a lone sign, or that the parse rejects gives 0.
    text = TrimLeft(text);
    size_t e = 0;
    if (e < text.size() && (text[e] == '-' || text[e] == '+')) ++e;
    const size_t digitsFrom = e;
    while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
    if (e < text.size() && text[e] == '.') ++e;
    while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
    double value = 0;
    if (e == digitsFrom || !TryTextToFloat(text.substr(0, e), value)) return 0;
    return value;
}

template <typename T>
void Choose(EvalStep& step)
{
    // The condition picks slot 1 or slot 2, and sizeof(T) bytes are copied from it.
    step.Output.StoreBytes(step.ArgValues[ArgValue<uint8_t>(step, 0) != 0 ? 1 : 2], sizeof(T));
}

template <typename T>
void ZeroPadded(EvalStep& step, T value)
{
    // The defaults are width 10 and no decimals. A number too wide for the width becomes width
    // stars, and a width of 0 or below gives the empty text.
    const int width = Given(step, 1) ? CheckedLength(ArgValue<int32_t>(step, 1)) : 10;
    int decimals = Given(step, 2) ? CheckedLength(ArgValue<int32_t>(step, 2)) : 0;
    decimals = std::clamp(decimals, 0, 18);
    char text[kMaxStrLength + kNumberTextCapacity];
    int length = FormatDecimalNumber(text, static_cast<double>(value), decimals, 18, std::max(width, 1));
    if (length > width) {
        // Too wide: stars, as STR shows an overflow.
        std::memset(text, '*', static_cast<size_t>(std::max(width, 0)));
        AppendText(step, std::string_view(text, static_cast<size_t>(std::max(width, 0))));
        return;
    }
    const bool negative = text[0] == '-';
    const int gap = width - length;
    std::memmove(text + gap, text, static_cast<size_t>(length));
    std::memset(text, '0', static_cast<size_t>(gap));
    // The sign moves to the front of the zeros: -5 in width 5 is first "000-5", then "-0005".
    if (negative && gap > 0) {
        text[0] = '-';
        text[gap] = '0';
    }
    AppendText(step, std::string_view(text, static_cast<size_t>(width)));
}
}  // namespace

void UpperCase(EvalStep& step) { MapCase<true>(step); }
void LowerCase(EvalStep& step) { MapCase<false>(step); }

void Left(EvalStep& step)
{
    const std::string_view text = ArgText(step, 0);
    AppendText(step, text.substr(0, Clamp(ArgValue<int32_t>(step, 1), text.size())));
}

// Takes the last count bytes; the clamp keeps the start inside the text.
void Right(EvalStep& step)
{
    const std::string_view text = ArgText(step, 0);
    AppendText(step, text.substr(text.size() - Clamp(ArgValue<int32_t>(step, 1), text.size())));
}

void LTrim(EvalStep& step) { AppendText(step, TrimLeft(ArgText(step, 0))); }
void RTrim(EvalStep& step) { AppendText(step, TrimRight(ArgText(step, 0))); }
void AllTrim(EvalStep& step) { AppendText(step, TrimRight(TrimLeft(ArgText(step, 0)))); }

// Copies whichever text the condition picks; the other branch has already been computed.
void IifText(EvalStep& step) { AppendText(step, ArgText(step, ArgValue<uint8_t>(step, 0) != 0 ? 1 : 2)); }
void IifByte(EvalStep& step) { Choose<uint8_t>(step); }
void IifInteger(EvalStep& step) { Choose<int32_t>(step); }
void IifEight(EvalStep& step) { Choose<int64_t>(step); }

void Val(EvalStep& step) { Store(step, NumberOfText(ArgText(step, 0))); }
void Ctod(EvalStep& step) { Store(step, DateOfText(ArgText(step, 0))); }
void Dtoc(EvalStep& step) { AppendText(step, DateText(ArgValue<double>(step, 0))); }

// Gives 0 when the step has no context, or when the owner never set a record number.
void RecNo(EvalStep& step) { Store(step, step.Context ? step.Context->RecNo : int32_t{0}); }

// A '*' in the first byte of the record image marks it deleted; with no record the answer is
// false.
void Deleted(EvalStep& step)
{
    StoreBool(step, step.Context && step.Context->Record && step.Context->Record[0] == '*');
}

void PadLeft(EvalStep& step) { Pad<true>(step); }
void PadRight(EvalStep& step) { Pad<false>(step); }
void StrZeroFloat(EvalStep& step) { ZeroPadded(step, ArgValue<double>(step, 0)); }
void StrZeroInteger(EvalStep& step) { ZeroPadded(step, ArgValue<int32_t>(step, 0)); }

}  // namespace dbf::expr_functions
