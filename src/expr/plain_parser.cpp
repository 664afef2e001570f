/*
 * A parser with no table behind it: the constructor loads the start-up words for the case and
 * partial-compare settings. Changing either setting rebuilds the words, keeps the data-bound value
 * words and compiles the kept text again.
 */
#include "expr/plain_parser.h"

#include "expr/expr_library.h"

#include <vector>

namespace dbf {

ExpressionParser::ExpressionParser(bool ignoreCase, bool partialCompare)
    : ignoreCase_(ignoreCase), partialCompare_(partialCompare)
{
    LoadWords();
}

ExpressionParser::~ExpressionParser() { DropCompiled(); }

void ExpressionParser::LoadWords() { LoadStartupWords(MutableWords(), ignoreCase_, partialCompare_); }

void ExpressionParser::SetExpression(const std::string& text)
{
    // Cleared first and set only after compiling succeeds, so a failed compile leaves no text.
    sourceText_.clear();
    CompileText(text);
    sourceText_ = text;
}

void ExpressionParser::SetIgnoreCase(bool ignoreCase)
{
    if (ignoreCase == ignoreCase_) return;
    ignoreCase_ = ignoreCase;
    Reload();
}

void ExpressionParser::SetPartialCompare(bool partialCompare)
{
    if (partialCompare == partialCompare_) return;
    partialCompare_ = partialCompare;
    Reload();
}

// The owner's variables stay defined across the reload.
void ExpressionParser::Reload()
{
    DropCompiled();
    std::vector<ExprWord*> variables;
    for (int i = 0; i < Words().Count(); ++i) {
        ExprWord* word = Words().At(i);
        if (!word->IsValueWord() || !word->DependsOnData()) continue;
        word->AddHolder();
        variables.push_back(word);
    }
    LoadWords();
    for (ExprWord* word : variables) {
        MutableWords().InsertItem(word);
        word->DropHolder();
    }
    // A copy is passed because SetExpression clears sourceText_ before it compiles its argument.
    if (!sourceText_.empty()) SetExpression(std::string(sourceText_));
}

}  // namespace dbf
