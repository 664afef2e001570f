// Text of one table's code page rewritten in another's, for copies between
// tables: directly, never through the program's own code page, and never
// with a character silently replaced.
#pragma once

#include <string>
#include <string_view>

namespace dbf {

class TextRecoder {
public:
    TextRecoder(int fromCodePage, int toCodePage);

    // Both code pages can be converted here.
    bool Usable() const { return usable_; }
    // The bytes stay as they are.
    bool Same() const { return from_ == to_; }

    // The bytes in the target code page. A character the target code page
    // cannot hold raises DatabaseError naming the field and the character.
    std::string Recode(std::string_view bytes, const std::string& fieldName) const;

private:
    int from_;
    int to_;
    bool usable_;
};

}  // namespace dbf
