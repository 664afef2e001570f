// Tests decide on the kind of an engine error, not on its text: what an
// action raised, and kinds printed by name when an expectation fails.
#pragma once

#include "platform/exception.h"

#include <optional>
#include <ostream>

namespace dbf {

inline void PrintTo(ErrorKind kind, std::ostream* out)
{
    static const char* const names[] = {"Other",           "Locked",       "KeyViolation",     "Damaged",
                                        "NotFound",        "AccessDenied", "ExclusiveNeeded",  "WriteFailed",
                                        "ReadFailed",      "InvalidValue", "InvalidExpression", "InvalidDefinition",
                                        "Unsupported",     "ChangedElsewhere", "WrongState"};
    const auto at = static_cast<size_t>(kind);
    *out << (at < std::size(names) ? names[at] : "?");
}

}  // namespace dbf

namespace dbftest {

// The kind of the engine error the action raises; none when it raises none.
template <typename F>
std::optional<dbf::ErrorKind> KindOf(F&& action)
{
    try {
        action();
    } catch (const dbf::Exception& e) {
        return e.Kind();
    }
    return std::nullopt;
}

}  // namespace dbftest
