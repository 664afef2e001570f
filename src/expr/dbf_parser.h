// The expression compiler bound to one table: every field name an expression
// uses becomes a variable word that reads that field from a record image.
// Index tags compute their keys with it, a dataset its filter, a master link
// its key.
#pragma once

#include "expr/expression_parser.h"
#include "expr/field_vars.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class DbfFile;
class DbfFieldDef;

class DbfParser : public CustomExpressionParser {
public:
    // Keys and other results may be at most this many bytes wide.
    static constexpr int32_t kMaxResultWidth = 100;
    int32_t MaxResultWidth() const { return maxResultWidth_; }

    // The table may be absent until assigned; without one no name is a field.
    explicit DbfParser(DbfFile* table);
    ~DbfParser() override;

    DbfFile* BoundTable() const { return boundTable_; }
    // Assigning another table drops the compiled expression, whose field
    // variables read the old one.
    void SetBoundTable(DbfFile* table);

    // Compiles a lone field name or an expression and measures its result;
    // raises on any error.
    virtual void SetExpression(const std::string& text);
    // Reads every used field from the record image (RecordLength bytes) and
    // produces the value. The address stays valid until the next evaluation,
    // compilation or setting change. A lone raw text field answers the
    // field's bytes inside the record itself (ResultWidth bytes, not
    // zero-terminated); any other text is zero-terminated.
    virtual const uint8_t* EvaluateRecord(const uint8_t* record);
    // How many bytes, at most limit, of a text result of EvaluateRecord are
    // the text: up to the zero for a formula, ResultWidth for a lone field.
    size_t TextResultLength(const uint8_t* value, size_t limit) const;

    ExprValueKind CompiledKind() const override;
    void DropCompiled() override;
    std::string ExpressionText() const override { return sourceText_; }

    // Width of the result in bytes: a text's length (measured on a blank
    // record for a formula), 4 for integers, 1 for booleans, 8 for floats,
    // date-times and large integers.
    int32_t ResultWidth() const { return resultWidth_; }
    // False when the whole text names one field.
    bool HoldsFormula() const { return holdsFormula_; }

    bool IgnoreCase() const { return ignoreCase_; }
    bool PartialCompare() const { return partialCompare_; }
    bool RawTextFields() const { return rawTextFields_; }
    // A changed setting reloads the words and compiles the expression again.
    void SetIgnoreCase(bool ignoreCase);
    void SetPartialCompare(bool partialCompare);
    // A changed setting compiles the expression again.
    void SetRawTextFields(bool rawTextFields);

    // Whether the expression computes index keys (the default): messages
    // about it then speak of the index.
    void SetForIndexKey(bool forIndexKey) { forIndexKey_ = forIndexKey; }
    // The widest result an expression may give (kMaxResultWidth unless set;
    // FoxPro's keys take up to 240 bytes). Set before SetExpression.
    void SetMaxResultWidth(int32_t width) { maxResultWidth_ = width; }
    // Whether the owner tells the record number before each evaluation
    // (SetRecNo); without it an expression may not use RECNO().
    void SetSuppliesRecNo(bool supplies) { suppliesRecNo_ = supplies; }
    void SetRecNo(int32_t recNo) { Context().RecNo = recNo; }
    // The code page UPPER, LOWER and the text comparisons take the texts in:
    // the table's for raw fields, the system's ANSI code page (0) otherwise.
    int32_t TextCodePage() const;

    // The field of the bound table with that name (any case), or null.
    const DbfFieldDef* FindTableField(const std::string& name) const;

    // The fields the current expression uses, in the order of first use,
    // each with the name as written.
    struct BoundField {
        std::string name;
        std::unique_ptr<FieldVar> variable;
    };
    const std::vector<BoundField>& FieldVars() const { return fieldVars_; }

protected:
    void LoadWords() override;
    // Binds a field of the bound table to a variable word of that name.
    void ResolveUnknownName(const std::string& name) override;
    bool ResolveShadowedName(const std::string& name) override;

private:
    void Recompile(bool reloadWords);
    std::unique_ptr<FieldVar> MakeFieldVar(const std::string& name, const DbfFieldDef& field);
    int32_t MeasureTextWidth();

    DbfFile* boundTable_;
    std::vector<BoundField> fieldVars_;
    int32_t resultWidth_ = 0;
    bool holdsFormula_ = true;
    ExprValueKind loneFieldKind_ = ExprValueKind::vkUnknown;
    bool ignoreCase_ = true;
    bool rawTextFields_ = true;
    bool partialCompare_ = false;
    bool forIndexKey_ = true;
    int32_t maxResultWidth_ = kMaxResultWidth;
    bool suppliesRecNo_ = false;
    std::string sourceText_;
    std::string compilingText_;
};

}  // namespace dbf
