/*
 * Builds the process's operator and function words once and shares them with each parser's word
 * list. The ExprWordLists constructor fills seven lists: the general words (brackets, comma,
 * arithmetic, numeric comparisons, truth operators, functions), two lists of string ordering
 * operators and four lists each holding one string "=", split by case setting and by star
 * patterns. LoadStartupWords copies word pointers, not words, from the general list, one order
 * list and one equal list, so a parser holds exactly one "=" for two strings.
 */
#include "expr/expr_library.h"

#include "expr/expr_functions.h"
#include "expr/expr_words.h"

#include <string>

namespace dbf {
namespace {

using K = ExprValueKind;
namespace fn = expr_functions;

void Add(ExpressList& list, std::unique_ptr<ExprWord> word) { list.InsertNew(std::move(word)); }

// Picks the widest operand kind: any F gives a float, else any L a 64-bit integer, else a 32-bit
// integer; "IL" gives vkLargeInt and "FL" vkFloat.
K ArithmeticResult(std::string_view pair)
{
    if (pair.find('F') != std::string_view::npos) return K::vkFloat;
    if (pair.find('L') != std::string_view::npos) return K::vkLargeInt;
    return K::vkInteger;
}

void AddGeneralWords(ExpressList& list)
{
    Add(list, std::make_unique<LeftBracket>());
    Add(list, std::make_unique<RightBracket>());
    Add(list, std::make_unique<Comma>());

    // Concatenation has no handler: the compiler writes both operands into one buffer.
    Add(list, Function::CreateOperator("+", "SS", K::vkString, nullptr, operator_rank::kArithmetic));
    static const char* const arithmeticPairs[] = {"FF", "FI", "IF", "II", "FL", "IL", "LF", "LL", "LI"};
    // Each operator gets one word per operand pair, 36 words that share a name and differ in
    // argument letters and result kind.
    for (const char op : {'+', '-', '*', '/'})
        for (const char* pair : arithmeticPairs)
            Add(list, Function::CreateOperator(std::string(1, op), pair, ArithmeticResult(pair), fn::Arithmetic(op, pair),
                                               operator_rank::kArithmetic));

    static const char* const comparisonPairs[] = {"FF", "FI", "II", "IF", "LL", "LF", "LI", "FL", "IL"};
    static const char* const comparisons[] = {"=", "<", ">", "<=", ">=", "<>"};
    // Six comparisons over nine numeric pairs give 54 boolean words; the string comparisons come
    // from the setting-dependent lists instead.
    for (const char* pair : comparisonPairs)
        for (const char* op : comparisons)
            Add(list, Function::CreateOperator(op, pair, K::vkBoolean, fn::NumericComparison(op, pair),
                                               operator_rank::kComparison));

    // FoxPro's exact comparison: numbers as with =, texts byte for byte and
    // of the same length whatever the comparison settings.
    for (const char* pair : comparisonPairs)
        Add(list, Function::CreateOperator("==", pair, K::vkBoolean, fn::NumericComparison("=", pair),
                                           operator_rank::kComparison));
    Add(list, Function::CreateOperator("==", "SS", K::vkBoolean, fn::ExactTextEqual, operator_rank::kComparison));

    // By rank, NOT applies before AND and AND before OR, all after the comparisons.
    Add(list, Function::CreateOperator("NOT", "B", K::vkBoolean, fn::Not, operator_rank::kNot));
    Add(list, Function::CreateOperator("AND", "BB", K::vkBoolean, fn::And, operator_rank::kAnd));
    Add(list, Function::CreateOperator("OR", "BB", K::vkBoolean, fn::Or, operator_rank::kOr));

    // One required argument of three: width and decimals may be left out, as in STR(x) or STR(x,
    // 10).
    Add(list, Function::CreateFunction("STR", "", "FII", 1, K::vkString, fn::StrFloat));
    Add(list, Function::CreateFunction("STR", "", "III", 1, K::vkString, fn::StrInteger));
    Add(list, Function::CreateFunction("DTOS", "", "D", 1, K::vkString, fn::Dtos));
    // The count may be left out: the rest of the text.
    Add(list, Function::CreateFunction("SUBSTR", "SUBS", "SII", 2, K::vkString, fn::Substr));
    // The long name is the sort key and the short one the alias, so ExpressList::SearchKey finds
    // this word by either.
    Add(list, Function::CreateFunction("UPPERCASE", "UPPER", "S", 1, K::vkString, fn::UpperCase));
    Add(list, Function::CreateFunction("LOWERCASE", "LOWER", "S", 1, K::vkString, fn::LowerCase));

    // The functions other programs' index keys and filters commonly use.
    Add(list, Function::CreateFunction("LEFT", "", "SI", 2, K::vkString, fn::Left));
    Add(list, Function::CreateFunction("RIGHT", "", "SI", 2, K::vkString, fn::Right));
    Add(list, Function::CreateFunction("LTRIM", "", "S", 1, K::vkString, fn::LTrim));
    Add(list, Function::CreateFunction("RTRIM", "", "S", 1, K::vkString, fn::RTrim));
    Add(list, Function::CreateFunction("TRIM", "", "S", 1, K::vkString, fn::RTrim));
    Add(list, Function::CreateFunction("ALLTRIM", "", "S", 1, K::vkString, fn::AllTrim));
    // One IIF word per result kind, whose letters require both branches to have that kind; the
    // float, large-integer and date-time forms share IifEight, all three being 8-byte values.
    Add(list, Function::CreateFunction("IIF", "", "BSS", 3, K::vkString, fn::IifText));
    Add(list, Function::CreateFunction("IIF", "", "BBB", 3, K::vkBoolean, fn::IifByte));
    Add(list, Function::CreateFunction("IIF", "", "BII", 3, K::vkInteger, fn::IifInteger));
    Add(list, Function::CreateFunction("IIF", "", "BFF", 3, K::vkFloat, fn::IifEight));
    Add(list, Function::CreateFunction("IIF", "", "BLL", 3, K::vkLargeInt, fn::IifEight));
    Add(list, Function::CreateFunction("IIF", "", "BDD", 3, K::vkDateTime, fn::IifEight));
    Add(list, Function::CreateFunction("VAL", "", "S", 1, K::vkFloat, fn::Val));
    Add(list, Function::CreateFunction("CTOD", "", "S", 1, K::vkDateTime, fn::Ctod));
    Add(list, Function::CreateFunction("DTOC", "", "D", 1, K::vkString, fn::Dtoc));
    auto recNo = Function::CreateFunction("RECNO", "", "", 0, K::vkInteger, fn::RecNo);
    // Set while the unique_ptr still holds the word, before the list takes it over.
    recNo->SetReadsRecord();
    Add(list, std::move(recNo));
    auto deleted = Function::CreateFunction("DELETED", "", "", 0, K::vkBoolean, fn::Deleted);
    deleted->SetReadsRecord();
    Add(list, std::move(deleted));
    // The pad character, the third argument, may be left out.
    Add(list, Function::CreateFunction("PADL", "", "SIS", 2, K::vkString, fn::PadLeft));
    Add(list, Function::CreateFunction("PADR", "", "SIS", 2, K::vkString, fn::PadRight));
    Add(list, Function::CreateFunction("STRZERO", "", "FII", 1, K::vkString, fn::StrZeroFloat));
    Add(list, Function::CreateFunction("STRZERO", "", "III", 1, K::vkString, fn::StrZeroInteger));
}

// No "=" here: AddEqualWord adds it separately, so the plain and star-pattern forms can be paired
// with either case setting.
void AddOrderWords(ExpressList& list, bool ignoreCase)
{
    for (const char* op : {"<", ">", "<=", ">=", "<>"})
        Add(list, Function::CreateOperator(op, "SS", K::vkBoolean, fn::StringComparison(op, ignoreCase),
                                           operator_rank::kComparison));
}

void AddEqualWord(ExpressList& list, ExprHandler handler)
{
    Add(list, Function::CreateOperator("=", "SS", K::vkBoolean, handler, operator_rank::kComparison));
}

// InsertRange goes through ExpressList::InsertItem, so the target adds a holder to each word
// instead of copying it.
void InsertAll(ExpressList& target, const ExpressList& source)
{
    if (source.Count() > 0) target.InsertRange(source, 0, source.Count() - 1);
}

}  // namespace

ExprWordLists::ExprWordLists()
{
    AddGeneralWords(GeneralWords);
    AddOrderWords(CaselessOrderWords, true);
    AddEqualWord(CaselessEqualWords, fn::StringComparison("=", true));
    AddEqualWord(CaselessStarEqualWords, fn::StarEqual(true));
    AddOrderWords(ExactOrderWords, false);
    AddEqualWord(ExactEqualWords, fn::StringComparison("=", false));
    AddEqualWord(ExactStarEqualWords, fn::StarEqual(false));
}

const ExprWordLists& StartupWordLists()
{
    // Built on the first call, once even with concurrent callers, and destroyed at process exit.
    static const ExprWordLists lists;
    return lists;
}

void LoadStartupWords(ExpressList& words, bool ignoreCase, bool partialCompare)
{
    const ExprWordLists& lists = StartupWordLists();
    // Dropping this list's holds first deletes an old word only if no other list, such as a
    // start-up list, still holds it.
    words.FreeAll();
    InsertAll(words, lists.GeneralWords);
    // For example, ignoreCase true with partialCompare false yields the general words, the
    // caseless ordering operators and the caseless plain "=".
    if (ignoreCase) {
        InsertAll(words, lists.CaselessOrderWords);
        InsertAll(words, partialCompare ? lists.CaselessStarEqualWords : lists.CaselessEqualWords);
    } else {
        InsertAll(words, lists.ExactOrderWords);
        InsertAll(words, partialCompare ? lists.ExactStarEqualWords : lists.ExactEqualWords);
    }
}

}  // namespace dbf
