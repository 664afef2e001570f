// The expression compiler and evaluator: turns an expression text into a list
// of evaluation steps once, then runs the list as often as asked without
// searching, type dispatch or allocation.
#pragma once

#include "expr/dynamic_type.h"
#include "expr/eval_step.h"
#include "expr/expr_lists.h"
#include "expr/expr_words.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {

class CustomExpressionParser {
public:
    virtual ~CustomExpressionParser();
    CustomExpressionParser(const CustomExpressionParser&) = delete;
    CustomExpressionParser& operator=(const CustomExpressionParser&) = delete;

    // Compiles the text into the evaluation list (an earlier list is dropped
    // first); an empty text compiles nothing.
    void CompileText(std::string_view text);
    // Evaluates the list; the value is then at the start of ResultBuffer().
    void RunSteps()
    {
        const size_t count = steps_.size();
        for (size_t i = 0; i < count; ++i) {
            EvalStep& step = *steps_[i];
            if (step.RestartOutput) step.Output.CursorRef() = step.Output.BufferRef();
            step.Handler(step);
            if (step.SkipCount != 0 && step.Output.BufferRef()[0] == step.SkipWhen)
                i += static_cast<size_t>(step.SkipCount);
        }
    }
    // Valid until the next run or compilation: the buffer may move while running.
    const uint8_t* ResultBuffer() const { return result_.start; }

    virtual ExprValueKind CompiledKind() const;
    virtual void DropCompiled();
    bool IsCompiled() const { return !steps_.empty(); }
    // Whether a compiled step calls a function of that name (any case).
    bool UsesFunction(std::string_view name) const;
    virtual std::string ExpressionText() const = 0;

    // Variables read their value through the address at every run; the
    // storage must outlive the word.
    // With a loader, the variable's step loads the value from the record
    // being evaluated (Context().Record) before reading it.
    void AddIntegerVar(const std::string& name, const int32_t* value, ValueLoader* loader = nullptr);
    void AddLargeIntVar(const std::string& name, const int64_t* value, ValueLoader* loader = nullptr);
    void AddDateTimeVar(const std::string& name, const double* value, ValueLoader* loader = nullptr);
    void AddFloatVar(const std::string& name, const double* value, ValueLoader* loader = nullptr);
    // The text pointer stored at textRef is read at every run.
    void AddStringVar(const std::string& name, const char* const* textRef, ValueLoader* loader = nullptr);
    void AddFixedStringVar(const std::string& name, const char* const* textRef, int32_t length,
                           ValueLoader* loader = nullptr);

    // Adds a word, replacing a known word of the same name.
    void PutWord(std::unique_ptr<ExprWord> word);
    // Takes a word out of the list, optionally putting another in its place.
    void RemoveWord(std::string_view name, std::unique_ptr<ExprWord> replacement);
    // Re-points the compiled steps from one word to another.
    virtual void SwapWord(ExprWord* oldWord, ExprWord* newWord);

    const ExpressList& Words() const { return words_; }
    // What handlers may ask while the steps run: the code page of the texts
    // (set before compiling) and the record being read.
    EvalContext& Context() { return context_; }
    const EvalContext& Context() const { return context_; }
    bool FoldConstants() const { return foldConstants_; }
    void SetFoldConstants(bool fold) { foldConstants_ = fold; }

protected:
    CustomExpressionParser();

    // Fills Words(); subclasses call it from their constructor.
    virtual void LoadWords() = 0;
    // May define a word for a name the word list lacks; the compiler searches
    // again afterwards.
    virtual void ResolveUnknownName(const std::string& name) = 0;
    // May define a variable for a name that would otherwise be taken as a
    // function: a function word used without brackets, or an unknown name
    // followed by one (a field of the table keeps its meaning); true when
    // it did.
    virtual bool ResolveShadowedName(const std::string&) { return false; }
    ExpressList& MutableWords() { return words_; }

private:
    void SplitTokens(std::string_view text, ExprCollection& tokens);
    void CheckTokens(const ExprCollection& tokens) const;
    // The word a name stands for; called: the name is followed by "(".
    ExprWord* WordForName(const std::string& name, bool called);
    // The first word of that very name (aliases aside) that is a value word
    // (wantValue) or a function, or null.
    ExprWord* WordOfKind(const std::string& name, bool wantValue) const;
    void ResolveOverloads(EvalStep& step);
    void FoldSubtrees(std::unique_ptr<EvalStep>& subtree);
    void LinkSteps(std::unique_ptr<EvalStep>& subtree, uint8_t*& buffer, int32_t& capacity, uint8_t*& cursor,
                   std::vector<std::unique_ptr<EvalStep>>& list);
    ExprWord* NextWordOfSameName(const ExprWord* word) const;

    char hexPrefix_ = '$';
    char decimalMark_ = '.';
    bool foldConstants_ = true;
    OCollection ownedConstants_;
    std::vector<std::unique_ptr<EvalStep>> steps_;
    OwnedExprBuffer result_{32};
    ExpressList words_;
    EvalContext context_;
};

}  // namespace dbf
