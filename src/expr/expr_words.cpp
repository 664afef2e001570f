/*
 * Gives the expression words their behaviour: it maps argument letters to value kinds, implements
 * the handlers that copy a constant's or variable's bytes into a step's output, and builds
 * constants and function words. Value handlers read their source through the step's argument
 * values; LoadThenCopy first refreshes a variable from the current record and then runs that
 * variable's own copy handler. The two Function factories refuse more than kMaxExprArgs argument
 * letters.
 */
#include "expr/expr_words.h"

#include "expr/parser_exception.h"
#include "platform/error_messages.h"
#include "platform/exception.h"
#include "platform/text_conversion.h"

#include <cstring>

namespace dbf {

ExprValueKind KindFromLetter(char letter)
{
    switch (letter) {
    case 'I': return ExprValueKind::vkInteger;
    case 'S': return ExprValueKind::vkString;
    case 'B': return ExprValueKind::vkBoolean;
    case 'L': return ExprValueKind::vkLargeInt;
    case 'F': return ExprValueKind::vkFloat;
    case 'D': return ExprValueKind::vkDateTime;
    default: return ExprValueKind::vkUnknown;
    }
}

bool ExprWord::IsValueWord() const
{
    using namespace value_handlers;
    // Membership is by handler pointer, so only words built with one of these eight handlers
    // count; LoadThenCopy is not among them.
    const ExprHandler h = handler_;
    return h == CopyFloat || h == CopyByte || h == AppendConstantText || h == AppendTextByRef ||
           h == AppendFixedTextByRef || h == CopyDateTime || h == CopyInteger || h == CopyLargeInt;
}

namespace value_handlers {

// Byte counts follow the kinds: 8 for doubles and 64-bit integers, 4 for 32-bit integers, 1 for
// booleans.
void CopyFloat(EvalStep& step) { step.Output.StoreBytes(step.ArgValues[0], 8); }
void CopyByte(EvalStep& step) { step.Output.StoreBytes(step.ArgValues[0], 1); }
void CopyDateTime(EvalStep& step) { step.Output.StoreBytes(step.ArgValues[0], 8); }
void CopyInteger(EvalStep& step) { step.Output.StoreBytes(step.ArgValues[0], 4); }
void CopyLargeInt(EvalStep& step) { step.Output.StoreBytes(step.ArgValues[0], 8); }

void AppendConstantText(EvalStep& step)
{
    const char* text = ArgText(step, 0);
    step.Output.AppendBytes(text, static_cast<int32_t>(std::strlen(text)));
}

void AppendTextByRef(EvalStep& step)
{
    // The first argument yields the current text pointer, so a null pointer appends nothing and
    // counts as empty text.
    const char* text = ArgValue<const char*>(step, 0);
    step.Output.AppendBytes(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

void AppendFixedTextByRef(EvalStep& step)
{
    const char* text = ArgValue<const char*>(step, 0);
    // The length comes from the second argument, not from a terminator.
    const int32_t length = ArgValue<int32_t>(step, 1);
    step.Output.AppendBytes(text, text ? length : 0);
}

void LoadThenCopy(EvalStep& step)
{
    // Requires the step's word to be a Variable with a loader; without a context or record only
    // the copy runs.
    const auto& variable = static_cast<const Variable&>(*step.Word);
    if (step.Context && step.Context->Record) variable.Loader()->LoadFromRecord(step.Context->Record);
    variable.Handler()(step);
}

}  // namespace value_handlers

FloatConstant::FloatConstant(std::string name, std::string_view numberText)
    : Constant(std::move(name), value_handlers::CopyFloat, ExprValueKind::vkFloat)
{
    if (numberText.empty()) return;
    // A number too large or too small for a double is no valid constant.
    if (ParseFloatText(numberText, value_) != FloatTextResult::Ok)
        throw ConvertError(msg::kInvalidFloat, std::string(numberText).c_str());
}

FloatConstant::FloatConstant(std::string name, double value)
    : Constant(std::move(name), value_handlers::CopyFloat, ExprValueKind::vkFloat), value_(value)
{
}

namespace {
std::string StripQuotes(std::string_view token)
{
    // Strips only a matching pair of ' or " at both ends: 'abc' becomes abc, while 'abc" or a lone
    // quote stays as written.
    if (token.size() >= 2 && (token.front() == '\'' || token.front() == '"') && token.back() == token.front())
        return std::string(token.substr(1, token.size() - 2));
    return std::string(token);
}
}  // namespace

// The name keeps the quotes and the value drops them.
StringConstant::StringConstant(std::string_view token)
    : StringConstant(std::string(token), StripQuotes(token))
{
}

StringConstant::StringConstant(std::string name, std::string value)
    : Constant(std::move(name), value_handlers::AppendConstantText, ExprValueKind::vkString), value_(std::move(value))
{
}

std::unique_ptr<StringConstant> StringConstant::Folded(std::string_view text)
{
    return std::unique_ptr<StringConstant>(new StringConstant(std::string(), std::string(text)));
}

// The name is the value's decimal text, such as "-7" for -7.
IntegerConstant::IntegerConstant(int32_t value)
    : Constant(std::to_string(value), value_handlers::CopyInteger, ExprValueKind::vkInteger), value_(value)
{
}

Function::Function(std::string name, ExprHandler handler, bool isOperator, int32_t rank, int32_t leastArgs,
                   std::string description, std::string argKinds, std::string alias, ExprValueKind resultKind)
    : ExprWord(std::move(name), handler), isOperator_(isOperator), operatorRank_(rank), leastArgs_(leastArgs),
      description_(std::move(description)), argKinds_(std::move(argKinds)), alias_(std::move(alias)),
      resultKind_(resultKind)
{
}

std::unique_ptr<Function> Function::CreateOperator(std::string name, std::string argKinds, ExprValueKind resultKind,
                                                   ExprHandler handler, int32_t operatorRank)
{
    if (argKinds.size() > static_cast<size_t>(kMaxExprArgs)) throw ParserException(msg::kArgumentLimit);
    const auto least = static_cast<int32_t>(argKinds.size());
    // An operator has no optional operands: its least count equals its letter count, e.g. 2 for
    // "FI".
    return std::unique_ptr<Function>(new Function(std::move(name), handler, true, operatorRank, least, {},
                                                  std::move(argKinds), {}, resultKind));
}

std::unique_ptr<Function> Function::CreateFunction(std::string name, std::string alias, std::string argKinds,
                                                   int32_t leastArgs, ExprValueKind resultKind, ExprHandler handler,
                                                   std::string description)
{
    if (argKinds.size() > static_cast<size_t>(kMaxExprArgs)) throw ParserException(msg::kArgumentLimit);
    // Functions get rank 0 and their own least count, so trailing arguments beyond it are
    // optional, as with SUBSTR's "SII" and 2.
    return std::unique_ptr<Function>(new Function(std::move(name), handler, false, 0, leastArgs,
                                                  std::move(description), std::move(argKinds), std::move(alias),
                                                  resultKind));
}

}  // namespace dbf
