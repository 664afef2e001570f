// The collation of one locale (an LCID) held open for many comparisons:
// what CompareStringA gives for that locale with no flags (ICU, tertiary
// strength), on UTF-16 text, and sort keys that order the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct UCollator;

namespace dbf {

class LocaleCollator {
public:
    explicit LocaleCollator(uint32_t lcid);
    ~LocaleCollator();
    LocaleCollator(const LocaleCollator&) = delete;
    LocaleCollator& operator=(const LocaleCollator&) = delete;

    uint32_t Lcid() const { return lcid_; }
    // -1, 0 or 1.
    int Compare(std::u16string_view a, std::u16string_view b) const;
    // Replaces out with the sort key of the text: two sort keys compare
    // (bytewise) as Compare compares their texts.
    void SortKey(std::u16string_view text, std::string& out) const;

private:
    friend class ByteCollation;  // reads the collation's elements
    uint32_t lcid_;
    UCollator* collator_;
};

// The ANSI code page Windows uses for the locale (1252 when unknown).
int LocaleAnsiCodePage(uint32_t lcid);

}  // namespace dbf
