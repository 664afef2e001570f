/*
 * Compiles an expression text into a flat list of evaluation steps and keeps the word list that
 * names are resolved against. CompileText runs the stages in a fixed order. SplitTokens turns text
 * into words and owned constants, and CheckTokens rejects bracket and operator mistakes.
 * TreeBuilder makes a step tree, and ResolveOverloads picks among same-named words by argument
 * kinds. FoldSubtrees turns data-independent subtrees into constants, and LinkSteps flattens the
 * tree into the list, each step writing into its parent's argument buffer. PutWord, RemoveWord and
 * SwapWord edit the word list while re-pointing compiled steps away from words they delete.
 */
#include "expr/expression_parser.h"

#include "expr/expr_functions.h"
#include "expr/parser_exception.h"
#include "expr/tree_builder.h"
#include "platform/error_messages.h"
#include "platform/exception.h"

#include <charconv>
#include <cstring>

namespace dbf {
namespace {

// Whether evaluating the subtree raises nothing and changes nothing: values,
// comparisons and truth operators only.
bool RaisesNothing(const EvalStep& step)
{
    // A step with no handler or no word returns false, so LinkSteps will not let AND or OR jump
    // over a subtree containing one.
    if (!step.Handler || !step.Word) return false;
    if (!dynamic_cast<const Variable*>(step.Word) && !dynamic_cast<const Constant*>(step.Word) &&
        !expr_functions::RaisesNothing(step.Handler))
        return false;
    // Empty argument slots are null and are passed over; any argument that may raise or change
    // something makes the whole subtree fail.
    for (const auto& arg : step.ArgSteps)
        if (arg && !RaisesNothing(*arg)) return false;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
bool IsKind(const ExprWord* w, ExprValueKind kind) { return w && w->ResultKind() == kind; }
bool IsFunctionWord(const ExprWord* w) { return w && w->TakesArguments() && !w->IsOperatorWord(); }

// The dotted words dBase and FoxPro write (.AND., .OR., .NOT., .T., .F.) at
// text[pos], any case: the word's length, 0 when none stands there.
size_t DottedWordLength(std::string_view text, size_t pos, std::string& word)
{
    // Example: ".and." at pos 0 moves end to 4, finds the closing dot, uppercases "and" to "AND"
    // and returns 5. ".5" and ".." return 0 because no letter stands between the dots.
    if (pos >= text.size() || text[pos] != '.') return 0;
    size_t end = pos + 1;
    while (end < text.size() && IsLetter(text[end])) ++end;
    if (end >= text.size() || text[end] != '.' || end == pos + 1) return 0;
    std::string letters(text.substr(pos + 1, end - pos - 1));
    for (char& c : letters)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (letters != "AND" && letters != "OR" && letters != "NOT" && letters != "T" && letters != "F") return 0;
    word = letters;
    return end + 1 - pos;
}

// Drops characters with codes 0 to 32 at both ends.
std::string_view TrimControls(std::string_view s)
{
    // Covers space, tab, carriage return, line feed and other control codes, not only blanks.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

[[noreturn]] void ThrowNotInteger(std::string_view text)
{
    // The message carries the rejected text itself.
    throw ConvertError(msg::kInvalidInteger, std::string(text).c_str());
}

// The platform's integer conversion of "$" followed by hexadecimal digits:
// values up to $FFFFFFFF, read as 32-bit two's complement.
int32_t ReadHexInteger(std::string_view text)
{
    // from_chars starts after the first character, so the prefix is skipped whatever it is.
    // Example: "$FFFFFFFF" reads 4294967295 and returns -1, "$80000000" returns INT32_MIN, and
    // more than eight significant digits fail as out of range.
    uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
    // A hex token with a fraction such as "$1F.5" stops at the dot, fails the end check and is
    // rejected as not an integer.
    if (text.size() < 2 || ec != std::errc() || ptr != text.data() + text.size()) ThrowNotInteger(text);
    return static_cast<int32_t>(value);
}

int32_t ReadDecimalInteger(std::string_view text)
{
    // Example: "3000000000" overflows int32_t and throws. A leading minus never reaches this
    // point, because SplitTokens makes '-' a token of its own.
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) ThrowNotInteger(text);
    return value;
}

// Unlike RunSteps it never looks at SkipCount, so every linked step runs once, in list order.
void RunList(const std::vector<std::unique_ptr<EvalStep>>& list)
{
    for (const auto& step : list) {
        // The first step writing into a buffer resets that buffer's cursor, so later steps sharing
        // it append after it instead of after the previous run's output.
        if (step->RestartOutput) step->Output.CursorRef() = step->Output.BufferRef();
        step->Handler(*step);
    }
}

}  // namespace

CustomExpressionParser::CustomExpressionParser() = default;

// The qualified call runs this class's DropCompiled explicitly, which is what runs anyway during
// destruction.
CustomExpressionParser::~CustomExpressionParser() { CustomExpressionParser::DropCompiled(); }

void CustomExpressionParser::CompileText(std::string_view text)
{
    // Dropping first means that when any later stage throws, the parser is left with nothing
    // compiled, not with the old list.
    DropCompiled();
    if (text.empty()) return;
    ExprCollection tokens;
    SplitTokens(text, tokens);
    CheckTokens(tokens);
    std::unique_ptr<EvalStep> root = TreeBuilder(tokens).Build();
    // TreeBuilder may produce no tree; the parser then stays uncompiled.
    if (!root) return;
    ResolveOverloads(*root);
    if (foldConstants_) FoldSubtrees(root);
    std::vector<std::unique_ptr<EvalStep>> list;
    // Resets the shared result buffer, which FoldSubtrees used as scratch space, so the root step
    // is marked to restart it at every run.
    result_.cursor = result_.start;
    LinkSteps(root, result_.start, result_.capacity, result_.cursor, list);
    // The new list is built aside and swapped in only after linking finishes.
    steps_.swap(list);
}

void CustomExpressionParser::SplitTokens(std::string_view text, ExprCollection& tokens)
{
    // Ends are trimmed of all control codes, but between tokens only spaces are skipped here. A
    // tab becomes a one-character token that trims to empty and is dropped below.
    text = TrimControls(text);
    const size_t end = text.size();
    size_t pos = 0;
    while (pos < end) {
        while (pos < end && text[pos] == ' ') ++pos;
        if (pos >= end) break;
        const char c = text[pos];
        size_t p = pos + 1;
        bool isConstant = false;
        bool isHex = false;
        bool isDotted = false;
        std::string dotted;
        auto skipDigits = [&] {
            while (p < end && IsDigit(text[p])) ++p;
        };
        // With the prefix '$': "$1F" and "$1F.5" become hex constants, while "$x" has no hex digit
        // and is read as a name.
        if (c == hexPrefix_) {
            while (p < end && IsHexDigit(text[p])) ++p;
            if (p > pos + 1) {
                isConstant = isHex = true;
                if (p < end && text[p] == decimalMark_) {
                    ++p;
                    skipDigits();
                }
            } else {
                while (p < end && IsNameChar(text[p])) ++p;
            }
        } else if (c == '.' && DottedWordLength(text, pos, dotted) > 0) {
            // DottedWordLength is called a second time just to get the length; the first call only
            // chose the branch.
            p = pos + DottedWordLength(text, pos, dotted);
            isDotted = true;
        } else if (c == decimalMark_ || IsDigit(c)) {
            isConstant = true;
            p = pos;
            skipDigits();
            // "50.AND." is the number 50 and the word .AND.
            if (p < end && text[p] == decimalMark_ && DottedWordLength(text, p, dotted) == 0) {
                ++p;
                skipDigits();
            }
            // Only a lowercase 'e' starts an exponent. Example: "1.5e-3" takes the digits, the
            // dot, 'e', '-' and "3".
            if (p < end && text[p] == 'e') {
                ++p;
                if (p < end && (text[p] == '+' || text[p] == '-')) ++p;
                skipDigits();
            }
        } else if (c == '\'' || c == '"') {
            isConstant = true;
            const size_t close = text.find(c, pos + 1);
            // An unclosed quote runs the string to the end of the text.
            p = close == std::string_view::npos ? end : close + 1;
        } else if (IsLetter(c) || c == '_') {
            while (p < end && IsNameChar(text[p])) ++p;
        } else if (c == '<' || c == '>' || c == '=') {
            // Joins any two of '<', '=' and '>' into one token, such as "<>", "<=" or "=="; the
            // word list decides whether the pair means anything.
            if (p < end && (text[p] == '<' || text[p] == '=' || text[p] == '>')) ++p;
        } else if (c == '!' || c == ':') {
            if (p < end && text[p] == '=') ++p;
        } else if (c == '&' || c == '|') {
            if (p < end && text[p] == c) ++p;
        } else if (c == '+' || c == '-') {
            int index = 0;
            // "++" and "--" form one token only when the word list knows that word; otherwise
            // "a--b" gives two minus tokens. Characters no branch names, such as brackets, stay
            // one-character tokens.
            if (p < end && text[p] == c && words_.SearchKey(c == '+' ? "++" : "--", index)) ++p;
        }
        // Trimmed again because a one-character token may itself be a control code.
        const std::string_view token = TrimControls(text.substr(pos, p - pos));
        pos = p;
        if (token.empty()) continue;

        if (isDotted) {
            // .T. and .F. become Boolean constants named as written, e.g. ".t.". The other dotted
            // words are looked up by their uppercase letters, e.g. "AND".
            if (dotted == "T" || dotted == "F") {
                auto constant = std::make_unique<BooleanConstant>(std::string(token), dotted == "T" ? 1 : 0);
                tokens.Add(constant.get());
                ownedConstants_.Add(constant.release());
            } else {
                tokens.Add(WordForName(dotted, false));
            }
            continue;
        }
        if (!isConstant) {
            size_t next = p;
            while (next < end && text[next] == ' ') ++next;
            // A name counts as called only when it begins with a letter or '_' and the next
            // non-space character is "(".
            const bool called = next < end && text[next] == '(' && (IsLetter(c) || c == '_');
            tokens.Add(WordForName(std::string(token), called));
            continue;
        }
        // Constants are owned by ownedConstants_ and only pointed to by tokens; the unique_ptr
        // frees one if adding it to tokens throws.
        std::unique_ptr<ExprWord> constant;
        if (isHex) {
            std::string hex(token);
            // Puts '$' in place of the configured prefix before the text is read as an integer.
            hex[0] = '$';
            constant = std::make_unique<IntegerConstant>(ReadHexInteger(hex));
        } else if (token[0] == '\'' || token[0] == '"') {
            constant = std::make_unique<StringConstant>(token);
        } else if (token.find(decimalMark_) != std::string_view::npos) {
            // The text is read with "." as the decimal point whatever the
            // user's locale, and named as written.
            std::string number(token);
            for (char& ch : number)
                if (ch == decimalMark_) ch = '.';
            constant = std::make_unique<FloatConstant>(number, number);
        } else {
            // Also reached by an exponent without a decimal mark, such as "1e5".
            constant = std::make_unique<IntegerConstant>(ReadDecimalInteger(token));
        }
        tokens.Add(constant.get());
        ownedConstants_.Add(constant.release());
    }
}

ExprWord* CustomExpressionParser::WordOfKind(const std::string& name, bool wantValue) const
{
    int index = 0;
    // The base class search skips ExpressList's own lookup. The loop then walks forward while
    // entries keep the same name, ignoring ASCII case, and returns the first of the wanted kind.
    words_.SortedCollection::SearchKey(name, index);
    for (int i = index; i < words_.Count() && CompareIgnoringAsciiCase(words_.At(i)->WordText(), name) == 0; ++i) {
        ExprWord* word = words_.At(i);
        if (wantValue ? word->IsValueWord() : IsFunctionWord(word)) return word;
    }
    return nullptr;
}

ExprWord* CustomExpressionParser::WordForName(const std::string& name, bool called)
{
    int index = 0;
    // Example with a variable and a function both named DATE: "DATE(" gives the function and
    // "DATE" alone gives the variable.
    if (words_.SearchKey(name, index)) {
        ExprWord* word = words_.At(index);
        if (called) {
            // A variable named like a function does not hide the function.
            if (word->IsValueWord()) {
                if (ExprWord* function = WordOfKind(name, false)) return function;
                int aliasIndex = 0;
                // With no real function of that name, an alias of it is taken for a bracketed
                // call.
                if (words_.AliasIndex().SearchKey(name, aliasIndex)) return words_.AliasIndex().At(aliasIndex);
            }
            return word;
        }
        if (!IsFunctionWord(word)) return word;
        // Without brackets a function name may be a variable's.
        if (ExprWord* variable = WordOfKind(name, true)) return variable;
        // The subclass may define a variable for the name; the search is then repeated.
        if (ResolveShadowedName(name))
            if (ExprWord* variable = WordOfKind(name, true)) return variable;
        return word;
    }
    if (called) {
        // A field followed by a bracket is still the field (and an error of
        // its own); any other name is a function this program lacks.
        if (ResolveShadowedName(name) && words_.SearchKey(name, index)) return words_.At(index);
        throw UnknownFunctionError(name);
    }
    // The subclass may define the unknown name; a second search that still fails means an unknown
    // variable.
    ResolveUnknownName(name);
    if (words_.SearchKey(name, index)) return words_.At(index);
    throw ParserException(msg::kUnknownVariable, name.c_str());
}

void CustomExpressionParser::CheckTokens(const ExprCollection& tokens) const
{
    using K = ExprValueKind;
    // A nonzero balance means the counts of "(" and ")" differ.
    int balance = 0;
    for (int i = 0; i < tokens.Count(); ++i) {
        if (IsKind(tokens.At(i), K::vkOpenBracket)) ++balance;
        if (IsKind(tokens.At(i), K::vkCloseBracket)) --balance;
    }
    if (balance != 0) throw ParserException(msg::kUnequalBrackets);
    for (int i = 0; i < tokens.Count(); ++i) {
        const ExprWord* w = tokens.At(i);
        const ExprWord* next = i + 1 < tokens.Count() ? tokens.At(i + 1) : nullptr;
        const ExprWord* prev = i > 0 ? tokens.At(i - 1) : nullptr;
        // Example: "A B" is two value words side by side, which is a missing operator between A
        // and B.
        if (w->IsValueWord() && next && next->IsValueWord())
            throw ParserException(msg::kMissingOperator, w->WordText().c_str(), next->WordText().c_str());
        // A function without arguments is called with empty brackets.
        const bool noArguments = IsFunctionWord(prev) && prev->LeastArgs() == 0;
        // Throws when "(" is the last token, or when "()" does not follow a function taking no
        // arguments. "DATE()" passes; "()" elsewhere does not.
        if (IsKind(w, K::vkOpenBracket) && (!next || (IsKind(next, K::vkCloseBracket) && !noArguments)))
            throw ParserException(msg::kEmptyBrackets);
        // ")(" and ") A" lack an operator after the bracket; "A (" lacks one before it. Function
        // words are not value words, so "F(" passes.
        if (IsKind(w, K::vkCloseBracket) && IsKind(next, K::vkOpenBracket))
            throw ParserException(msg::kMissingOperatorBrackets);
        if (IsKind(w, K::vkCloseBracket) && next && next->IsValueWord())
            throw ParserException(msg::kMissingOperatorAfterBracket);
        if (IsKind(w, K::vkOpenBracket) && prev && prev->IsValueWord())
            throw ParserException(msg::kMissingOperatorBeforeBracket);
    }
    // A ")" that closes no "(" (as in "A)+(B") can never form a valid tree.
    int depth = 0;
    // Example: "A)+(B" balances overall and passes the first count, but depth goes to -1 at the
    // first ")".
    for (int i = 0; i < tokens.Count(); ++i) {
        if (IsKind(tokens.At(i), K::vkOpenBracket)) ++depth;
        if (IsKind(tokens.At(i), K::vkCloseBracket) && --depth < 0) throw ParserException(msg::kUnequalBrackets);
    }
}

ExprWord* CustomExpressionParser::NextWordOfSameName(const ExprWord* word) const
{
    // Overloads sit next to each other in the sorted list, so only the following entry is checked.
    const int index = words_.IndexOfItem(word);
    if (index < 0 || index + 1 >= words_.Count()) return nullptr;
    ExprWord* next = words_.At(index + 1);
    return CompareIgnoringAsciiCase(next->WordText(), word->WordText()) == 0 ? next : nullptr;
}

void CustomExpressionParser::ResolveOverloads(EvalStep& step)
{
    // Arguments are resolved again each time another overload is tried; this flag makes the
    // repeats return at once.
    if (step.Resolved) return;
    enum class State { ok, mismatch, tooFew, tooMany };
    State state = State::ok;
    for (;;) {
        const ExprWord* word = step.Word;
        const int maxArgs = word->MaxFunctionArg();
        const std::string_view kinds = word->ArgKinds();
        state = State::ok;
        // Resolves the argument's own subtree first, then compares its result kind with the letter
        // for slot i in ArgKinds.
        auto fits = [&](int i) {
            ResolveOverloads(*step.ArgSteps[i]);
            return step.ArgSteps[i]->Word->ResultKind() == KindFromLetter(kinds[static_cast<size_t>(i)]);
        };
        int i = 0;
        // Example: with maxArgs 2, LeastArgs 1 and arguments in slots 0 and 2, this loop checks
        // slot 0 and stops at the empty slot 1, so i is 1.
        while (i < maxArgs && step.ArgSteps[i] && state == State::ok) {
            if (!fits(i)) state = State::mismatch;
            ++i;
        }
        if (state == State::ok && i < word->LeastArgs()) state = State::tooFew;
        // Arguments after an empty slot must fit as well; arguments past the
        // last slot are too many.
        for (int j = i; state == State::ok && j < kMaxExprArgs; ++j) {
            if (!step.ArgSteps[j]) continue;
            if (j >= maxArgs) state = State::tooMany;
            else if (!fits(j)) state = State::mismatch;
        }
        if (state == State::ok) break;
        ExprWord* next = NextWordOfSameName(word);
        // When no overload fits, the error raised is the one for the last word tried.
        if (!next) break;
        step.TakeWord(next);
    }
    switch (state) {
    case State::ok: break;
    case State::mismatch: throw ParserException(msg::kArgumentTypeMismatch);
    case State::tooFew: throw ParserException(msg::kTooFewArguments);
    case State::tooMany: throw ParserException(msg::kTooManyArguments);
    }
    step.Resolved = true;
    // A step depends on data if its word or any argument does; FoldSubtrees uses this to keep such
    // steps.
    step.DependsOnData = step.Word->DependsOnData();
    for (const auto& arg : step.ArgSteps)
        if (arg && arg->DependsOnData) step.DependsOnData = true;
}

void CustomExpressionParser::FoldSubtrees(std::unique_ptr<EvalStep>& subtree)
{
    EvalStep& step = *subtree;
    // Data-dependent steps stay, but their data-free argument subtrees may still fold.
    if (step.DependsOnData) {
        for (auto& arg : step.ArgSteps)
            if (arg) FoldSubtrees(arg);
        return;
    }
    if (step.Word->IsValueWord()) return;
    const ExprValueKind kind = step.Word->ResultKind();
    // Only string, Boolean and float results are folded; steps of any other kind stay as they are.
    if (kind != ExprValueKind::vkString && kind != ExprValueKind::vkBoolean && kind != ExprValueKind::vkFloat) return;

    std::unique_ptr<ExprWord> constant;
    {
        std::vector<std::unique_ptr<EvalStep>> temporary;
        result_.cursor = result_.start;
        // Linking moves the subtree into the temporary list, and the run writes its value at the
        // start of the result buffer.
        LinkSteps(subtree, result_.start, result_.capacity, result_.cursor, temporary);
        RunList(temporary);
        const uint8_t* value = result_.start;
        if (temporary.empty()) {
            // When linking gives no step at all, the subtree folds to an empty string.
            constant = StringConstant::Folded({});
        } else if (kind == ExprValueKind::vkString) {
            // The string value is read from the buffer start up to its terminating zero.
            constant = StringConstant::Folded(reinterpret_cast<const char*>(value));
        } else if (kind == ExprValueKind::vkBoolean) {
            constant = std::make_unique<BooleanConstant>(std::string(), value[0]);
        } else {
            double d = 0;
            // Copies the double from the byte buffer, which may not be aligned for a direct read.
            std::memcpy(&d, value, sizeof d);
            constant = std::make_unique<FloatConstant>(std::string(), d);
        }
    }
    auto folded = std::make_unique<EvalStep>();
    folded->TakeWord(constant.get());
    // Marked resolved so a later ResolveOverloads never looks for an overload of the constant.
    folded->Resolved = true;
    ownedConstants_.Add(constant.release());
    // Replaces the subtree that LinkSteps emptied.
    subtree = std::move(folded);
}

void CustomExpressionParser::LinkSteps(std::unique_ptr<EvalStep>& subtree, uint8_t*& buffer, int32_t& capacity,
                                       uint8_t*& cursor, std::vector<std::unique_ptr<EvalStep>>& list)
{
    // Arguments are linked before the step is added, so each step follows its arguments in the
    // list and the root comes last.
    EvalStep& step = *subtree;
    if (!step.Handler) {
        // Concatenation: the operands write one after the other into the
        // buffer of the step above.
        for (auto& arg : step.ArgSteps)
            if (arg) LinkSteps(arg, buffer, capacity, cursor, list);
        // The handler-less step itself is dropped; only its operands stay in the list.
        subtree.reset();
        return;
    }
    // Marks the buffer as taken: only its first step restarts it at each run.
    step.RestartOutput = cursor == buffer;
    // The cursor is moved off the buffer start only as a marker, so later steps sharing this
    // buffer do not restart it.
    if (step.RestartOutput) cursor = buffer + 1;
    const bool conjunction = step.Handler == expr_functions::And || step.Handler == expr_functions::Or;
    // Jumping over the right operand is allowed only for AND and OR with both operands present and
    // a right side that raises nothing.
    const bool mayPassOver = conjunction && step.ArgSteps[0] && step.ArgSteps[1] && RaisesNothing(*step.ArgSteps[1]);
    size_t leftEnd = 0;
    for (int i = 0; i < kMaxExprArgs; ++i) {
        if (!step.ArgSteps[i]) continue;
        step.ArgKindCodes[i] = step.ArgSteps[i]->Word->ResultKind();
        step.AllocateArgBuffer(i);
        LinkSteps(step.ArgSteps[i], step.ArgValues[i], step.ArgCapacities[i], step.ArgCursors[i], list);
        // Records the list size once the left operand is linked, so list[leftEnd - 1] is its final
        // step.
        if (i == 0) leftEnd = list.size();
    }
    if (mayPassOver && leftEnd > 0 && list.size() > leftEnd) {
        // The left operand's last step writes the value the operator reads
        // first: false decides AND, true decides OR.
        EvalStep& left = *list[leftEnd - 1];
        if (left.RestartOutput && &left.Output.BufferRef() == &step.ArgValues[0] && left.SkipCount == 0) {
            // Example: left steps at 0 to 2 (leftEnd 3) and right steps at 3 and 4 give SkipCount
            // 2. If RunSteps sees the deciding value at index 2, it moves to 4 and its increment
            // lands on 5, the operator itself.
            left.SkipCount = static_cast<int32_t>(list.size() - leftEnd);
            left.SkipWhen = step.Handler == expr_functions::And ? 0 : 1;
        }
    }
    // Output refers to the parent's buffer pointer, cursor and capacity, as the address comparison
    // above relies on, so it sees them when they change.
    step.Output = DynamicType(buffer, cursor, capacity);
    step.Context = &context_;
    list.push_back(std::move(subtree));
}

ExprValueKind CustomExpressionParser::CompiledKind() const
{
    // The root is linked last, so the final step's kind is the kind of the whole expression.
    return steps_.empty() ? ExprValueKind::vkUnknown : steps_.back()->Word->ResultKind();
}

void CustomExpressionParser::DropCompiled() { steps_.clear(); }

bool CustomExpressionParser::UsesFunction(std::string_view name) const
{
    // Only compiled steps are searched, so a function folded into a constant is not found.
    for (const auto& step : steps_)
        if (IsFunctionWord(step->Word) && CompareIgnoringAsciiCase(step->Word->WordText(), name) == 0) return true;
    return false;
}

void CustomExpressionParser::SwapWord(ExprWord* oldWord, ExprWord* newWord)
{
    if (oldWord->MaxFunctionArg() != newWord->MaxFunctionArg())
        throw Exception(msg::kReplaceArgumentCount);
    // A value word's address may be copied straight into a parent's argument slot; such slots are
    // moved to the new word's address.
    uint8_t* oldRef = oldWord->ValueRef();
    for (const auto& step : steps_) {
        // A value word's step also takes the new word's value address.
        if (step->Word == oldWord) step->TakeWord(newWord);
        if (!oldRef) continue;
        for (int i = 0; i < oldWord->MaxFunctionArg() && i < kMaxExprArgs; ++i)
            if (step->ArgValues[i] == oldRef) step->ArgValues[i] = newWord->ValueRef();
    }
}

void CustomExpressionParser::PutWord(std::unique_ptr<ExprWord> word)
{
    int index = 0;
    // A variable stands beside function words of its name (brackets tell
    // them apart); it replaces only a variable.
    const bool besideFunction = word->IsValueWord() && words_.SearchKey(word->WordText(), index) &&
                                IsFunctionWord(words_.At(index));
    if (besideFunction) {
        if (ExprWord* old = WordOfKind(word->WordText(), true)) {
            // Compiled steps are re-pointed before the old word is freed, so no step keeps a
            // pointer to a deleted word.
            SwapWord(old, word.get());
            words_.DeleteAndFree(words_.IndexOfItem(old));
        }
    } else if (words_.SearchKey(word->WordText(), index)) {
        SwapWord(words_.At(index), word.get());
        words_.DeleteAndFree(index);
    }
    words_.InsertNew(std::move(word));
}

void CustomExpressionParser::RemoveWord(std::string_view name, std::unique_ptr<ExprWord> replacement)
{
    // Removing without a replacement is refused while any list is compiled, whether or not it uses
    // the word.
    if (!replacement && IsCompiled())
        throw Exception(msg::kUndefineInUse);
    int index = 0;
    const std::string key(name);
    // A variable of the name is preferred over a function of the same name.
    if (ExprWord* variable = WordOfKind(key, true)) {
        if (replacement) SwapWord(variable, replacement.get());
        words_.DeleteAndFree(words_.IndexOfItem(variable));
    } else if (words_.SearchKey(name, index)) {
        if (replacement) SwapWord(words_.At(index), replacement.get());
        words_.DeleteAndFree(index);
    }
    // The replacement is added even when no word of that name was found.
    if (replacement) words_.InsertNew(std::move(replacement));
}

namespace {
template <typename V, typename... Args>
std::unique_ptr<ExprWord> LoadedVariable(ValueLoader* loader, Args&&... args)
{
    // Builds a variable word of type V and attaches the loader, which may be null.
    auto word = std::make_unique<V>(std::forward<Args>(args)...);
    word->SetLoader(loader);
    return word;
}
}  // namespace

void CustomExpressionParser::AddIntegerVar(const std::string& name, const int32_t* value, ValueLoader* loader)
{
    // Each Add goes through PutWord, so adding a name again replaces the earlier variable and
    // re-points compiled steps to the new one.
    PutWord(LoadedVariable<IntegerVariable>(loader, name, value));
}

void CustomExpressionParser::AddLargeIntVar(const std::string& name, const int64_t* value, ValueLoader* loader)
{
    PutWord(LoadedVariable<LargeIntVariable>(loader, name, value));
}

void CustomExpressionParser::AddDateTimeVar(const std::string& name, const double* value, ValueLoader* loader)
{
    PutWord(LoadedVariable<DateTimeVariable>(loader, name, value));
}

void CustomExpressionParser::AddFloatVar(const std::string& name, const double* value, ValueLoader* loader)
{
    PutWord(LoadedVariable<FloatVariable>(loader, name, value));
}

void CustomExpressionParser::AddStringVar(const std::string& name, const char* const* textRef, ValueLoader* loader)
{
    PutWord(LoadedVariable<StringVariable>(loader, name, textRef));
}

void CustomExpressionParser::AddFixedStringVar(const std::string& name, const char* const* textRef, int32_t length,
                                               ValueLoader* loader)
{
    // A negative length is stored as 0.
    PutWord(LoadedVariable<StringVariable>(loader, name, textRef, length < 0 ? 0 : length));
}

}  // namespace dbf
