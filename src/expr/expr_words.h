// The words of the expression language: constants, variables, brackets, the
// argument separator, functions and operators.
#pragma once

#include "expr/eval_step.h"
#include "expr/expr_value.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace dbf {

class ExprWord {
public:
    ExprWord(std::string wordText, ExprHandler handler) : wordText_(std::move(wordText)), handler_(handler) {}
    virtual ~ExprWord() = default;
    ExprWord(const ExprWord&) = delete;
    ExprWord& operator=(const ExprWord&) = delete;

    const std::string& WordText() const { return wordText_; }
    ExprHandler Handler() const { return handler_; }

    // The number of word lists holding the word; the last holder frees it.
    int32_t HolderCount() const { return holderCount_.load(std::memory_order_relaxed); }
    void AddHolder() { holderCount_.fetch_add(1, std::memory_order_relaxed); }
    // Drops one hold; true when none is left (the caller then frees the word).
    bool DropHolder() { return holderCount_.fetch_sub(1, std::memory_order_acq_rel) == 1; }

    virtual bool IsOperatorWord() const { return false; }
    virtual int32_t FixedTextLength() const { return -1; }
    virtual bool DependsOnData() const { return false; }
    virtual ExprValueKind ResultKind() const { return ExprValueKind::vkUnknown; }
    virtual int32_t LeastArgs() const { return 0; }
    virtual int32_t MaxFunctionArg() const { return 0; }
    virtual std::string_view DescriptionText() const { return {}; }
    virtual std::string_view ArgKinds() const { return {}; }
    virtual std::string_view AliasName() const { return {}; }
    virtual int32_t* TextLengthRef() { return nullptr; }
    virtual uint8_t* ValueRef() { return nullptr; }
    virtual bool TakesArguments() const { return false; }

    // Constants and variables: the words whose handler is a value handler.
    bool IsValueWord() const;

private:
    std::string wordText_;
    ExprHandler handler_;
    std::atomic<int32_t> holderCount_{0};
};

// The handlers of constants and variables.
namespace value_handlers {
void CopyFloat(EvalStep& step);
void CopyByte(EvalStep& step);
void AppendConstantText(EvalStep& step);
void AppendTextByRef(EvalStep& step);
void AppendFixedTextByRef(EvalStep& step);
void CopyDateTime(EvalStep& step);
void CopyInteger(EvalStep& step);
void CopyLargeInt(EvalStep& step);
// Loads the step's variable through its loader, then runs the word's handler.
void LoadThenCopy(EvalStep& step);
}  // namespace value_handlers

class Constant : public ExprWord {
public:
    Constant(std::string name, ExprHandler handler, ExprValueKind kind)
        : ExprWord(std::move(name), handler), kind_(kind)
    {
    }
    ExprValueKind ResultKind() const override { return kind_; }

private:
    ExprValueKind kind_;
};

class FloatConstant : public Constant {
public:
    // The text is read as a decimal number with the locale's decimal
    // separator; an empty text is 0.0. Raises ConvertError for a bad number.
    FloatConstant(std::string name, std::string_view numberText);
    FloatConstant(std::string name, double value);
    uint8_t* ValueRef() override { return reinterpret_cast<uint8_t*>(&value_); }
    double Value() const { return value_; }

private:
    double value_ = 0.0;
};

class StringConstant : public Constant {
public:
    // The token as written; matching quotes around it are dropped from the value.
    explicit StringConstant(std::string_view token);
    // A constant with an empty name holding exactly the text (folded values).
    static std::unique_ptr<StringConstant> Folded(std::string_view text);
    uint8_t* ValueRef() override { return reinterpret_cast<uint8_t*>(value_.data()); }
    const std::string& Value() const { return value_; }

private:
    StringConstant(std::string name, std::string value);
    std::string value_;
};

class IntegerConstant : public Constant {
public:
    explicit IntegerConstant(int32_t value);
    uint8_t* ValueRef() override { return reinterpret_cast<uint8_t*>(&value_); }
    int32_t Value() const { return value_; }

private:
    int32_t value_;
};

class BooleanConstant : public Constant {
public:
    BooleanConstant(std::string name, uint8_t value)
        : Constant(std::move(name), value_handlers::CopyByte, ExprValueKind::vkBoolean), value_(value)
    {
    }
    uint8_t* ValueRef() override { return &value_; }

private:
    uint8_t value_;
};

// Brings a variable's value up to date from the record being evaluated. A
// variable with a loader is loaded by its own step, so that an operand the
// evaluation passes over reads nothing.
class ValueLoader {
public:
    virtual ~ValueLoader() = default;
    // The record is a full record image; loading raises nothing.
    virtual void LoadFromRecord(const uint8_t* record) = 0;
};

class Variable : public ExprWord {
public:
    Variable(std::string name, ExprHandler handler, ExprValueKind kind, const void* valueAddress)
        : ExprWord(std::move(name), handler), kind_(kind),
          valueAddress_(static_cast<uint8_t*>(const_cast<void*>(valueAddress)))
    {
    }
    ExprValueKind ResultKind() const override { return kind_; }
    bool DependsOnData() const override { return true; }
    // Handlers only read through the address.
    uint8_t* ValueRef() override { return valueAddress_; }
    ValueLoader* Loader() const { return loader_; }
    // Set before the word is used in a compiled expression.
    void SetLoader(ValueLoader* loader) { loader_ = loader; }

private:
    ExprValueKind kind_;
    uint8_t* valueAddress_;
    ValueLoader* loader_ = nullptr;
};

class FloatVariable : public Variable {
public:
    FloatVariable(std::string name, const double* value)
        : Variable(std::move(name), value_handlers::CopyFloat, ExprValueKind::vkFloat, value)
    {
    }
};

// Reads the text through a pointer stored at the value address, so that the
// owner may move the text between evaluations.
class StringVariable : public Variable {
public:
    StringVariable(std::string name, const char* const* textRef, int32_t fixedLength = -1)
        : Variable(std::move(name),
                   fixedLength >= 0 ? value_handlers::AppendFixedTextByRef : value_handlers::AppendTextByRef,
                   ExprValueKind::vkString, textRef),
          fixedLength_(fixedLength)
    {
    }
    int32_t FixedTextLength() const override { return fixedLength_; }
    int32_t* TextLengthRef() override { return &fixedLength_; }

private:
    int32_t fixedLength_;
};

class DateTimeVariable : public Variable {
public:
    DateTimeVariable(std::string name, const double* value)
        : Variable(std::move(name), value_handlers::CopyDateTime, ExprValueKind::vkDateTime, value)
    {
    }
};

class IntegerVariable : public Variable {
public:
    IntegerVariable(std::string name, const int32_t* value)
        : Variable(std::move(name), value_handlers::CopyInteger, ExprValueKind::vkInteger, value)
    {
    }
};

class LargeIntVariable : public Variable {
public:
    LargeIntVariable(std::string name, const int64_t* value)
        : Variable(std::move(name), value_handlers::CopyLargeInt, ExprValueKind::vkLargeInt, value)
    {
    }
};

class LeftBracket : public ExprWord {
public:
    LeftBracket() : ExprWord("(", nullptr) {}
    ExprValueKind ResultKind() const override { return ExprValueKind::vkOpenBracket; }
};

class RightBracket : public ExprWord {
public:
    RightBracket() : ExprWord(")", nullptr) {}
    ExprValueKind ResultKind() const override { return ExprValueKind::vkCloseBracket; }
};

class Comma : public ExprWord {
public:
    Comma() : ExprWord(",", nullptr) {}
    ExprValueKind ResultKind() const override { return ExprValueKind::vkSeparator; }
};

// A function called with brackets, or an infix or prefix operator.
class Function : public ExprWord {
public:
    // Raise ParserException "Too many arguments" for more than six argument letters.
    static std::unique_ptr<Function> CreateOperator(std::string name, std::string argKinds, ExprValueKind resultKind,
                                                    ExprHandler handler, int32_t operatorRank);
    static std::unique_ptr<Function> CreateFunction(std::string name, std::string alias, std::string argKinds,
                                                    int32_t leastArgs, ExprValueKind resultKind, ExprHandler handler,
                                                    std::string description = {});

    bool IsOperatorWord() const override { return isOperator_; }
    ExprValueKind ResultKind() const override { return resultKind_; }
    int32_t LeastArgs() const override { return leastArgs_; }
    int32_t MaxFunctionArg() const override { return static_cast<int32_t>(argKinds_.size()); }
    std::string_view DescriptionText() const override { return description_; }
    std::string_view ArgKinds() const override { return argKinds_; }
    std::string_view AliasName() const override { return alias_; }
    bool TakesArguments() const override { return true; }
    int32_t OperatorRank() const { return operatorRank_; }
    // A function that reads the record itself (RECNO, DELETED): never
    // computed at compile time.
    bool DependsOnData() const override { return readsRecord_; }
    void SetReadsRecord() { readsRecord_ = true; }

private:
    Function(std::string name, ExprHandler handler, bool isOperator, int32_t rank, int32_t leastArgs,
             std::string description, std::string argKinds, std::string alias, ExprValueKind resultKind);

    bool isOperator_;
    int32_t operatorRank_;
    int32_t leastArgs_;
    std::string description_;
    std::string argKinds_;
    std::string alias_;
    ExprValueKind resultKind_;
    bool readsRecord_ = false;
};

}  // namespace dbf
