// An expression parser over the start-up words and variables its owner
// defines (no table behind it): the case and star-pattern settings pick the
// string comparisons, as they do for table-bound expressions.
#pragma once

#include "expr/expression_parser.h"

#include <string>

namespace dbf {

class ExpressionParser : public CustomExpressionParser {
public:
    explicit ExpressionParser(bool ignoreCase = true, bool partialCompare = false);
    ~ExpressionParser() override;

    // Compiles the text and keeps it; raises on any error (nothing compiled then).
    void SetExpression(const std::string& text);
    std::string ExpressionText() const override { return sourceText_; }

    bool IgnoreCase() const { return ignoreCase_; }
    bool PartialCompare() const { return partialCompare_; }
    // A changed setting reloads the words; an expression is compiled again.
    void SetIgnoreCase(bool ignoreCase);
    void SetPartialCompare(bool partialCompare);

protected:
    void LoadWords() override;
    void ResolveUnknownName(const std::string&) override {}

private:
    void Reload();

    bool ignoreCase_;
    bool partialCompare_;
    std::string sourceText_;
};

}  // namespace dbf
