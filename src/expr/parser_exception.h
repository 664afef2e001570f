// Errors of the expression compiler and evaluator.
#pragma once

#include "platform/exception.h"

#include <string>

namespace dbf {

// An expression text that cannot be compiled; carries only the message text.
class ParserException : public Exception {
public:
    using Exception::Exception;
};

// A name called like a function (followed by "(") that is no function of
// the expression language.
class UnknownFunctionError : public ParserException {
public:
    explicit UnknownFunctionError(const std::string& name)
        : ParserException("Unknown function '" + name + "' found."), functionName_(name)
    {
    }
    UnknownFunctionError(const std::string& name, const std::string& message)
        : ParserException(message), functionName_(name)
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
