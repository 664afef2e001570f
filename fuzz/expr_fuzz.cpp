// Compiles and evaluates arbitrary expression texts: every input must give a
// value or an engine error, never a crash, a hang or unbounded memory.
#include "expr/plain_parser.h"
#include "platform/exception.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The first byte picks the string comparison settings.
    const bool ignoreCase = data[0] & 1;
    const bool partialCompare = data[0] & 2;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    const char* name = "Smith     ";
    const char* city = "Leeds";
    int32_t age = 42;
    int64_t big = (int64_t{1} << 53) + 1;
    double price = 2.5;
    double born = 38047.0;
    dbf::ExpressionParser parser(ignoreCase, partialCompare);
    parser.AddFixedStringVar("NAME", &name, 10);
    parser.AddStringVar("CITY", &city);
    parser.AddIntegerVar("AGE", &age);
    parser.AddLargeIntVar("BIG", &big);
    parser.AddFloatVar("PRICE", &price);
    parser.AddDateTimeVar("BORN", &born);
    try {
        parser.SetExpression(text);
        parser.RunSteps();
        age = 0;  // a second run with other values
        city = "";
        parser.RunSteps();
    } catch (const dbf::Exception&) {
    }
    return 0;
}
