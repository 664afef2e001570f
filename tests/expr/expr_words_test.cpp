/*
 * Tests the building blocks below the parser: kind letters, constant and variable words, function
 * and operator words with their argument limits, the sorted word lists with their alias index and
 * shared holding, and the growable buffer that DynamicType writes into. Words are created directly
 * and placed in ExpressList, ExprCollection or OCollection. The tests then read back order, search
 * positions, holder counts and destructor counts.
 */
#include "expr/dynamic_type.h"
#include "expr/expr_lists.h"
#include "expr/expr_words.h"
#include "expr/parser_exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace dbf;

namespace {

// An integer-result '+' of rank 40 whose argument kinds are the given letters; varying the letters
// tells equal-named words apart.
std::unique_ptr<Function> Plus(const char* kinds)
{
    return Function::CreateOperator("+", kinds, ExprValueKind::vkInteger, nullptr, 40);
}

// The kind letters of each entry in list order, which shows where equal names were placed.
std::vector<std::string> ArgKindsOf(const OCollection& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.emplace_back(list.At(i)->ArgKinds());
    return out;
}

}  // namespace

TEST(ExprWords, KindLetters)
{
    EXPECT_EQ(KindFromLetter('I'), ExprValueKind::vkInteger);
    EXPECT_EQ(KindFromLetter('S'), ExprValueKind::vkString);
    EXPECT_EQ(KindFromLetter('B'), ExprValueKind::vkBoolean);
    EXPECT_EQ(KindFromLetter('L'), ExprValueKind::vkLargeInt);
    EXPECT_EQ(KindFromLetter('F'), ExprValueKind::vkFloat);
    EXPECT_EQ(KindFromLetter('D'), ExprValueKind::vkDateTime);
    // Letters are matched with case, so lowercase 's' is unknown.
    EXPECT_EQ(KindFromLetter('s'), ExprValueKind::vkUnknown);
    EXPECT_EQ(KindFromLetter('X'), ExprValueKind::vkUnknown);
}

TEST(ExprWords, Constants)
{
    EXPECT_EQ(StringConstant("'abc'").Value(), "abc");
    EXPECT_EQ(StringConstant("'abc'").WordText(), "'abc'");
    EXPECT_EQ(StringConstant("\"x y\"").Value(), "x y");
    // A quote without its matching closing quote is kept as text, quotes included.
    EXPECT_EQ(StringConstant("'abc").Value(), "'abc");
    EXPECT_EQ(StringConstant("\"abc'").Value(), "\"abc'");
    EXPECT_EQ(StringConstant("'").Value(), "'");
    EXPECT_EQ(IntegerConstant(-7).WordText(), "-7");
    EXPECT_EQ(FloatConstant("x", "").Value(), 0.0);
    EXPECT_EQ(FloatConstant("x", "1.5e3").Value(), 1500.0);
    EXPECT_THROW(FloatConstant("x", "."), ConvertError);
    EXPECT_THROW(FloatConstant("x", "1e"), ConvertError);

    EXPECT_TRUE(IntegerConstant(1).IsValueWord());
    EXPECT_TRUE(StringConstant("'a'").IsValueWord());
    const char* text = "t";
    EXPECT_TRUE(StringVariable("V", &text).IsValueWord());
    EXPECT_TRUE(StringVariable("V", &text).DependsOnData());
    // -1 marks a variable with no fixed length; the third argument sets one.
    EXPECT_EQ(StringVariable("V", &text).FixedTextLength(), -1);
    EXPECT_EQ(StringVariable("V", &text, 10).FixedTextLength(), 10);
    EXPECT_FALSE(IntegerConstant(1).DependsOnData());
    EXPECT_FALSE(LeftBracket().IsValueWord());
    EXPECT_FALSE(Plus("II")->IsValueWord());
}

TEST(ExprWords, FunctionsTakeAtMostSixArguments)
{
    EXPECT_NO_THROW(Function::CreateFunction("F", "", "IIIIII", 1, ExprValueKind::vkInteger, nullptr));
    try {
        Function::CreateFunction("F", "", "IIIIIII", 1, ExprValueKind::vkInteger, nullptr);
        FAIL();
    } catch (const ParserException& e) {
        EXPECT_STREQ(e.what(), "Too many arguments");
    }
    EXPECT_THROW(Function::CreateOperator("F", "SSSSSSS", ExprValueKind::vkString, nullptr, 1), ParserException);
    auto op = Plus("FI");
    EXPECT_TRUE(op->IsOperatorWord());
    // The argument count comes from the kind letters, so 'FI' gives two.
    EXPECT_EQ(op->LeastArgs(), 2);
    EXPECT_EQ(op->MaxFunctionArg(), 2);
    EXPECT_EQ(op->OperatorRank(), 40);
    auto fn = Function::CreateFunction("SUBSTR", "SUBS", "SII", 3, ExprValueKind::vkString, nullptr);
    EXPECT_FALSE(fn->IsOperatorWord());
    // Functions have rank 0; the rank passed to CreateOperator is kept for operators.
    EXPECT_EQ(fn->OperatorRank(), 0);
    EXPECT_EQ(fn->AliasName(), "SUBS");
}

TEST(ExprLists, EqualNamesInsertedOneByOneReverseAndWholesaleRestores)
{
    ExpressList one;
    // InsertNew puts a word before earlier ones of the same name, so A, B, C come out as C, B, A.
    // InsertRange over indexes 0 to Count-1 inclusive puts them back as A, B, C. After the copy
    // both lists hold the same words, hence a holder count of 2.
    one.InsertNew(Plus("A"));
    one.InsertNew(Plus("B"));
    one.InsertNew(Plus("C"));
    EXPECT_EQ(ArgKindsOf(one), (std::vector<std::string>{"C", "B", "A"}));
    ExpressList copy;
    copy.InsertRange(one, 0, one.Count() - 1);
    EXPECT_EQ(ArgKindsOf(copy), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(one.At(0)->HolderCount(), 2);
}

TEST(ExprLists, SearchByNameThenAlias)
{
    ExpressList list;
    list.InsertNew(Function::CreateFunction("UPPERCASE", "UPPER", "S", 1, ExprValueKind::vkString, nullptr));
    list.InsertNew(Function::CreateFunction("ABS", "", "I", 1, ExprValueKind::vkInteger, nullptr));
    list.InsertNew(Function::CreateFunction("ZED", "", "I", 1, ExprValueKind::vkInteger, nullptr));
    // SearchKey matches the name or the alias without regard to case; on a miss, index still
    // receives a position.
    int index = -1;
    ASSERT_TRUE(list.SearchKey("upper", index));
    EXPECT_EQ(list.At(index)->WordText(), "UPPERCASE");
    ASSERT_TRUE(list.SearchKey("UpperCase", index));
    EXPECT_EQ(list.At(index)->WordText(), "UPPERCASE");
    EXPECT_FALSE(list.SearchKey("LOWER", index));
    EXPECT_EQ(index, 1);  // insertion point between ABS and UPPERCASE
    EXPECT_EQ(list.IndexOfItem(list.At(2)), 2);
    // Only UPPERCASE has an alias, giving one entry. Freeing that word (index 1 in sorted order)
    // removes its alias entry too.
    EXPECT_EQ(list.AliasIndex().Count(), 1);
    list.DeleteAndFree(list.IndexOfItem(list.At(1)));
    EXPECT_EQ(list.AliasIndex().Count(), 0);
}

TEST(ExprLists, LowerBoundFindsFirstOfEqualKeys)
{
    ExpressList list;
    // Sorted, the list reads A, B, B, B, C. SearchKey returns the first B at 1, and the miss for
    // BB points to 4, just before C.
    for (const char* name : {"B", "A", "B", "C", "B"})
        list.InsertNew(Function::CreateOperator(name, "I", ExprValueKind::vkInteger, nullptr, 1));
    int index = -1;
    EXPECT_TRUE(list.SearchKey("b", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.SearchKey("BB", index));
    EXPECT_EQ(index, 4);
    // IndexOfItem finds the very object among equal keys.
    EXPECT_EQ(list.IndexOfItem(list.At(3)), 3);
}

namespace {
// A word that counts its own destruction in the caller's integer, so tests can see when a list
// frees it.
class CountedWord : public ExprWord {
public:
    explicit CountedWord(int& destroyed) : ExprWord("W", nullptr), destroyed_(destroyed) {}
    ~CountedWord() override { ++destroyed_; }

private:
    int& destroyed_;
};
}  // namespace

TEST(ExprLists, WordHeldByTwoListsLivesUntilBothRelease)
{
    int destroyed = 0;
    auto first = std::make_unique<ExpressList>();
    first->InsertNew(std::make_unique<CountedWord>(destroyed));
    auto second = std::make_unique<ExpressList>();
    // Sharing raises the holder count instead of copying. Dropping the first list only lowers the
    // count, and the word is destroyed when its last holder frees it.
    second->InsertRange(*first, 0, 0);
    EXPECT_EQ(first->At(0)->HolderCount(), 2);
    first.reset();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(second->At(0)->HolderCount(), 1);
    second->DeleteAndFree(0);
    EXPECT_EQ(destroyed, 1);
}

TEST(ExprLists, OwningAndNonOwningCollections)
{
    int destroyed = 0;
    CountedWord kept(destroyed);
    {
        // ExprCollection does not free what it holds, so adding the same stack object twice
        // destroys nothing. OCollection frees one word on DeleteAndFree and the other when it goes
        // out of scope.
        ExprCollection tokens;
        tokens.Add(&kept);
        tokens.Add(&kept);
    }
    EXPECT_EQ(destroyed, 0);
    {
        OCollection owned;
        owned.Add(new CountedWord(destroyed));
        owned.Add(new CountedWord(destroyed));
        owned.DeleteAndFree(0);
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(DynamicTypeTest, AppendGrowsInStepsOf32)
{
    // Starting from 32 bytes, writing 40 bytes plus the terminating zero at index 40 needs 41, so
    // capacity grows by a step of 32 to 64. Regrow with false does not shrink, leaving 64 for both
    // 32 and 33. With true, capacity becomes exactly 100 and the 42 written bytes are kept.
    OwnedExprBuffer buffer(32);
    DynamicType out = buffer.Writer();
    const std::string forty(40, 'x');
    out.AppendBytes(forty.data(), 40);
    EXPECT_EQ(buffer.capacity, 64);
    EXPECT_EQ(buffer.cursor - buffer.start, 40);
    EXPECT_EQ(buffer.start[40], 0);
    EXPECT_EQ(std::memcmp(buffer.start, forty.data(), 40), 0);
    out.AppendBytes("yz", 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.start), (forty + "yz").c_str());
    out.Regrow(32, false);
    EXPECT_EQ(buffer.capacity, 64);
    out.Regrow(33, false);
    EXPECT_EQ(buffer.capacity, 64);
    out.Regrow(100, true);
    EXPECT_EQ(buffer.capacity, 100);
    EXPECT_EQ(buffer.cursor - buffer.start, 42);
}
