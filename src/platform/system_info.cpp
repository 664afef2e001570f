#include "platform/system_info.h"
#include "platform/ascii.h"

#include <unistd.h>

#include <cctype>

namespace dbf {

std::string ComputerName()
{
    char buffer[256] = {0};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return std::string();
    std::string name(buffer);
    const auto dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    if (name.size() > 15) name.resize(15);
    for (char& c : name) c = AsciiUpper(c);
    return name;
}

}  // namespace dbf
