// Errors of the expression compiler and evaluator.
#pragma once

#include "platform/exception.h"

namespace dbf {

// An expression text that cannot be compiled; carries only the message text.
class ParserException : public Exception {
public:
    using Exception::Exception;
};

// An arithmetic fault while evaluating (division by zero, float overflow).
class ExprArithmeticError : public ParserException {
public:
    using ParserException::ParserException;
};

}  // namespace dbf
