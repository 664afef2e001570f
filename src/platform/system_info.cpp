// The host's name, the environment and the state of standard input, as the
// system gives them.
#include "platform/system_info.h"
#include "platform/ascii.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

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

bool EnvironmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

bool StandardInputReady()
{
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) return true;
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

}  // namespace dbf
