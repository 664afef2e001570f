// Errors of the expression compiler and evaluator.
#pragma once

#include "platform/error_messages.h"
#include "platform/exception.h"

#include <string>

namespace dbf {

// An expression text that cannot be compiled.
class ParserException : public Exception {
public:
    using Exception::Exception;
    explicit ParserException(std::string message, ErrorKind kind = ErrorKind::InvalidExpression)
        : Exception(std::move(message), kind)
    {
    }
};

// A name called like a function (followed by "(") that is no function of
// the expression language.
class UnknownFunctionError : public ParserException {
public:
    explicit UnknownFunctionError(const std::string& name)
        : ParserException(msg::kUnknownFunction, name.c_str()), functionName_(name)
    {
    }
    UnknownFunctionError(const std::string& name, const std::string& message, ErrorKind kind)
        : ParserException(message, kind), functionName_(name)
    {
    }
    const std::string& FunctionName() const { return functionName_; }

private:
    std::string functionName_;
};

// An arithmetic fault while evaluating (division by zero, float overflow).
class ExprArithmeticError : public ParserException {
public:
    using ParserException::ParserException;
};

}  // namespace dbf
