/*
 * Compiles and evaluates expressions over the records of one bound DbfFile, built on
 * CustomExpressionParser. SetExpression binds a text that names a single field directly; any other
 * text is compiled as a formula whose unknown names become field variables registered as words. It
 * also fixes the result width checked against maxResultWidth_. EvaluateRecord points the context
 * at a record buffer, then runs the compiled steps or loads the lone field. Changing the case,
 * partial-compare or raw-text setting drops the compiled state and recompiles the saved source
 * text. Changing the bound table only drops it, and in DropCompiled the base's steps must go
 * before the field words are removed.
 */
#include "expr/dbf_parser.h"

#include "expr/expr_library.h"
#include "expr/parser_exception.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

#include <algorithm>
#include <cstring>

namespace dbf {

DbfParser::DbfParser(DbfFile* table) : boundTable_(table) { LoadWords(); }

// The qualified call runs this class's DropCompiled, which also removes the field words and clears
// the variable list.
DbfParser::~DbfParser() { DbfParser::DropCompiled(); }

void DbfParser::SetBoundTable(DbfFile* table)
{
    // Rebinding the same table keeps the compiled expression. A different table drops it and
    // clears sourceText_, so the caller must call SetExpression again.
    if (table == boundTable_) return;
    DropCompiled();
    boundTable_ = table;
}

// The word list depends on ignoreCase_ and partialCompare_, which is why changing either reloads
// it.
void DbfParser::LoadWords() { LoadStartupWords(MutableWords(), ignoreCase_, partialCompare_); }

const DbfFieldDef* DbfParser::FindTableField(const std::string& name) const
{
    // With no bound table every name is unknown, so any field reference fails.
    return boundTable_ ? boundTable_->FindField(name) : nullptr;
}

std::unique_ptr<FieldVar> DbfParser::MakeFieldVar(const std::string& name, const DbfFieldDef& field)
{
    using enum FieldType;
    // Reached only after FindTableField found the field, so boundTable_ is non-null here.
    const DbfFile& table = *boundTable_;
    switch (field.FieldType()) {
    case ftString:
    case ftBoolean: {
        // In raw mode a field is a fixed-width view of the record bytes. Otherwise it is an ANSI
        // string variable. Boolean fields are exposed as text either way.
        if (rawTextFields_) {
            auto var = std::make_unique<RawStringFieldVar>(field, table);
            AddFixedStringVar(name, var->TextRefAddress(), var->FieldSpan(), var.get());
            return var;
        }
        auto var = std::make_unique<AnsiStringFieldVar>(field, table);
        AddStringVar(name, var->TextRefAddress(), var.get());
        return var;
    }
    case ftSmallint:
    case ftInteger:
    case ftAutoInc: {
        auto var = std::make_unique<IntegerFieldVar>(field, table);
        AddIntegerVar(name, var->ValueAddress(), var.get());
        return var;
    }
    case ftFloat: {
        auto var = std::make_unique<FloatFieldVar>(field, table);
        AddFloatVar(name, var->ValueAddress(), var.get());
        return var;
    }
    case ftDate:
    case ftDateTime: {
        auto var = std::make_unique<DateTimeFieldVar>(field, table);
        AddDateTimeVar(name, var->ValueAddress(), var.get());
        return var;
    }
    case ftLargeint: {
        auto var = std::make_unique<LargeIntFieldVar>(field, table);
        AddLargeIntVar(name, var->ValueAddress(), var.get());
        return var;
    }
    default:
        // Index keys and ordinary expressions report the same fault with different messages.
        if (forIndexKey_) throw DbfError(msg::kIndexInvalidFieldType, name.c_str());
        throw DbfError(msg::kExpressionInvalidFieldType, name.c_str(), compilingText_.c_str());
    }
}

int32_t DbfParser::TextCodePage() const
{
    // Gives 0 without a table. For a table on code page 1252 it gives 0 with raw text off and 1252
    // with it on.
    if (!boundTable_) return 0;
    // A UTF-8 table's fields give their text as it is, raw or not.
    const int32_t table = boundTable_->EffectiveCodePage();
    return rawTextFields_ || table == kUtf8CodePage ? table : 0;
}

bool DbfParser::ResolveShadowedName(const std::string& name)
{
    // Returns false for a name that is not a field, so the caller keeps the name's other meaning.
    if (!FindTableField(name)) return false;
    ResolveUnknownName(name);
    return true;
}

void DbfParser::ResolveUnknownName(const std::string& name)
{
    const DbfFieldDef* field = FindTableField(name);
    if (!field && forIndexKey_) throw DbfError(msg::kIndexUnknownField, name.c_str());
    if (!field) throw DbfError(msg::kExpressionUnknownField, name.c_str(), compilingText_.c_str());
    // The word is defined before the variable is listed: a failed definition
    // leaves nothing behind.
    std::unique_ptr<FieldVar> variable = MakeFieldVar(name, *field);
    // Listed only after MakeFieldVar succeeded, so DropCompiled never removes a word that was
    // never defined.
    fieldVars_.push_back({name, std::move(variable)});
}

int32_t DbfParser::MeasureTextWidth()
{
    // A negative record length counts as 0. The extra zero byte leaves a terminator after the
    // record.
    const int32_t length = boundTable_ ? std::max(boundTable_->RecordLength(), 0) : 0;
    std::vector<uint8_t> blank(static_cast<size_t>(length) + 1, 0);
    if (boundTable_) boundTable_->InitializeRecord(blank.data());
    // The width is the strlen of the result for a record whose fields all hold their initial
    // values.
    const char* text = reinterpret_cast<const char*>(EvaluateRecord(blank.data()));
    return static_cast<int32_t>(std::strlen(text));
}

void DbfParser::SetExpression(const std::string& text)
{
    DropCompiled();
    // A text that is exactly a field name is bound directly, without compiling.
    holdsFormula_ = FindTableField(text) == nullptr;
    resultWidth_ = 0;
    // The code page is set before compiling, since TextCodePage depends on the table and on
    // rawTextFields_.
    Context().CodePage = TextCodePage();
    compilingText_ = text;
    try {
        if (!holdsFormula_) {
            ResolveUnknownName(text);
            const FieldVar& lone = *fieldVars_.front().variable;
            loneFieldKind_ = lone.FieldValueKind();
            // A lone text field's width is its span in the record.
            if (loneFieldKind_ == ExprValueKind::vkString) resultWidth_ = lone.FieldSpan();
        } else {
            CompileText(text);
            if (CustomExpressionParser::CompiledKind() == ExprValueKind::vkString) resultWidth_ = MeasureTextWidth();
        }
    } catch (const UnknownFunctionError& e) {
        DropCompiled();
        const ErrorMessage& message = forIndexKey_ ? msg::kIndexUnknownFunction : msg::kExpressionUnknownFunction;
        throw UnknownFunctionError(e.FunctionName(), MessageText(message, e.FunctionName().c_str(), text.c_str()),
                                   message.kind);
    } catch (...) {
        DropCompiled();
        throw;
    }
    // Without record numbers RECNO() would give 0 for every record.
    if (holdsFormula_ && !suppliesRecNo_ && UsesFunction("RECNO")) {
        DropCompiled();
        throw UnknownFunctionError("RECNO", MessageText(msg::kRecNoUnavailable, text.c_str()),
                                   msg::kRecNoUnavailable.kind);
    }
    // Non-text results get fixed sizes that override any measured width: 4 for integers, 1 for
    // booleans and 8 for float, date-time and large integers.
    switch (CompiledKind()) {
    case ExprValueKind::vkInteger: resultWidth_ = 4; break;
    case ExprValueKind::vkBoolean: resultWidth_ = 1; break;
    case ExprValueKind::vkFloat:
    case ExprValueKind::vkDateTime:
    case ExprValueKind::vkLargeInt: resultWidth_ = 8; break;
    default: break;
    }
    // A result too wide stays compiled but is not kept as the expression.
    if (resultWidth_ > maxResultWidth_)
        throw DbfError(forIndexKey_ ? msg::kIndexResultTooLong : msg::kExpressionResultTooLong, text.c_str(),
                       static_cast<int>(resultWidth_));
    // Set only after every check passed. Recompile restores only an expression that got this far.
    sourceText_ = text;
}

const uint8_t* DbfParser::EvaluateRecord(const uint8_t* record)
{
    // Field steps and lone variables read from the record set in the context.
    Context().Record = record;
    if (holdsFormula_) {
        // Each field is read by its own step, when the evaluation gets there.
        RunSteps();
        return ResultBuffer();
    }
    // Nothing compiled gives a null result.
    if (fieldVars_.empty()) return nullptr;
    FieldVar& lone = *fieldVars_.front().variable;
    lone.LoadFromRecord(record);
    if (lone.FieldValueKind() == ExprValueKind::vkString)
        return reinterpret_cast<const uint8_t*>(*static_cast<const char* const*>(lone.FieldValueRef()));
    return static_cast<const uint8_t*>(lone.FieldValueRef());
}

size_t DbfParser::TextResultLength(const uint8_t* value, size_t limit) const
{
    // A lone field has a fixed width that is capped at limit. A formula's text ends at the first
    // zero byte or at limit.
    if (!holdsFormula_) return std::min(static_cast<size_t>(std::max(resultWidth_, 0)), limit);
    size_t n = 0;
    while (n < limit && value[n] != 0) ++n;
    return n;
}

ExprValueKind DbfParser::CompiledKind() const
{
    if (holdsFormula_) return CustomExpressionParser::CompiledKind();
    // vkUnknown when no lone field is bound.
    return fieldVars_.empty() ? ExprValueKind::vkUnknown : loneFieldKind_;
}

void DbfParser::DropCompiled()
{
    // The steps go first, so that the variable words may be removed.
    CustomExpressionParser::DropCompiled();
    // Each field word is removed by the name it was registered under.
    for (const BoundField& field : fieldVars_) RemoveWord(field.name, nullptr);
    fieldVars_.clear();
    sourceText_.clear();
}

void DbfParser::SetIgnoreCase(bool ignoreCase)
{
    if (ignoreCase == ignoreCase_) return;
    ignoreCase_ = ignoreCase;
    Recompile(true);
}

void DbfParser::SetPartialCompare(bool partialCompare)
{
    if (partialCompare == partialCompare_) return;
    partialCompare_ = partialCompare;
    Recompile(true);
}

void DbfParser::SetRawTextFields(bool rawTextFields)
{
    if (rawTextFields == rawTextFields_) return;
    rawTextFields_ = rawTextFields;
    // Field words do not depend on raw mode, so only the expression is rebuilt, not the word list.
    Recompile(false);
}

// The compiled steps and field words go before the word list is rebuilt, so
// that nothing refers to a released word.
void DbfParser::Recompile(bool reloadWords)
{
    // Copied first, because DropCompiled clears sourceText_. With empty text nothing is compiled
    // again.
    const std::string text = sourceText_;
    DropCompiled();
    if (reloadWords) LoadWords();
    if (!text.empty()) SetExpression(text);
}

}  // namespace dbf
