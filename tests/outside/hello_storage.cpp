// A program outside the project that takes the engine in as a subproject
// and uses its lower layers: code-page text and the engine's messages.
#include "platform/code_pages.h"
#include "storage/dbf_errors.h"

#include <iostream>
#include <string>

int main()
{
    // "Großer Gott" as a Windows-1252 table stores it.
    std::cout << dbf::CodePageToUtf8(1252, "Gro\xDF" "er Gott") << '\n';
    const dbf::DbfError error(dbf::msg::kInvalidDbfFile);
    return std::string(error.what()) == "Invalid DBF file." ? 0 : 1;
}
