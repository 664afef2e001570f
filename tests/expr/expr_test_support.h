// A parser with a few variables and helpers that show results as "kind:value".
#pragma once

#include "expr/plain_parser.h"
#include "platform/exception.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace exprtest {

// Backing storage for the registered variables. The parser reads through their addresses on each
// run, so changing a field changes the next result without recompiling.
struct Vars {
    const char* name = "Smith";
    const char* city = "Leeds";
    int32_t age = 42;
    int64_t big = 0;
    double price = 2.5;
    double born = 0;
};

class ParserFixture {
public:
    // vars is declared before parser, so it exists before these addresses are taken and is
    // destroyed after the parser.
    explicit ParserFixture(bool ignoreCase = true, bool partialCompare = false) : parser(ignoreCase, partialCompare)
    {
        parser.AddStringVar("NAME", &vars.name);
        parser.AddStringVar("CITY", &vars.city);
        parser.AddIntegerVar("AGE", &vars.age);
        parser.AddLargeIntVar("BIG", &vars.big);
        parser.AddFloatVar("PRICE", &vars.price);
        parser.AddDateTimeVar("BORN", &vars.born);
    }

    // The value of an expression as "I:8", "S:text", "B:1", "F:3.5", "L:9", "D:...".
    std::string Show(const std::string& text)
    {
        parser.SetExpression(text);
        parser.RunSteps();
        return ShowResult();
    }

    std::string ShowResult() const
    {
        // The bytes are read by the kind the last compile produced; memcpy avoids assuming the
        // buffer is aligned for int32_t, int64_t or double.
        const uint8_t* r = parser.ResultBuffer();
        char buf[64];
        switch (parser.CompiledKind()) {
        case dbf::ExprValueKind::vkString: return "S:" + std::string(reinterpret_cast<const char*>(r));
        case dbf::ExprValueKind::vkBoolean: return std::string("B:") + (r[0] ? "1" : "0");
        case dbf::ExprValueKind::vkInteger: {
            int32_t v;
            std::memcpy(&v, r, 4);
            return "I:" + std::to_string(v);
        }
        case dbf::ExprValueKind::vkLargeInt: {
            int64_t v;
            std::memcpy(&v, r, 8);
            return "L:" + std::to_string(v);
        }
        case dbf::ExprValueKind::vkFloat:
        case dbf::ExprValueKind::vkDateTime: {
            double v;
            std::memcpy(&v, r, 8);
            // %.17g prints enough digits to tell any two doubles apart, so float and date results
            // compare exactly as text.
            std::snprintf(buf, sizeof buf, "%s%.17g",
                          parser.CompiledKind() == dbf::ExprValueKind::vkFloat ? "F:" : "D:", v);
            return buf;
        }
        // Reached for vkUnknown, the kind left after an empty or failed compile.
        default: return "none";
        }
    }

    // The message of the error compiling or running the text raises.
    std::string Error(const std::string& text)
    {
        try {
            parser.SetExpression(text);
            parser.RunSteps();
        } catch (const dbf::Exception& e) {
            return e.what();
        }
        // Returning the result, not an empty string, lets a test that expects no error still check
        // the value.
        return "no error: " + ShowResult();
    }

    Vars vars;
    dbf::ExpressionParser parser;
};

}  // namespace exprtest
