/*
 * Wraps an ICU collator opened for a Windows LCID. The LCID becomes an ICU locale name, the
 * collator for that name is opened (retried with an empty name when that fails) and set to
 * tertiary strength, then reused by Compare and SortKey until the destructor closes it. With no
 * collator at all, Compare answers 0 and SortKey gives an empty key. LocaleAnsiCodePage reuses the
 * same LCID lookup.
 */
#include "platform/locale_collator.h"

#include "platform/code_pages.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

namespace dbf {

namespace {

std::string LocaleNameForLcid(uint32_t lcid)
{
    char name[ULOC_FULLNAME_CAPACITY] = {0};
    UErrorCode status = U_ZERO_ERROR;
    // One byte less than the zeroed buffer is offered, so the name stays terminated even when ICU
    // fills the rest.
    uloc_getLocaleForLCID(lcid, name, sizeof name - 1, &status);
    return U_FAILURE(status) ? std::string() : std::string(name);
}

}  // namespace

LocaleCollator::LocaleCollator(uint32_t lcid) : lcid_(lcid), collator_(nullptr)
{
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(LocaleNameForLcid(lcid).c_str(), &status);
    if (U_FAILURE(status) || !collator_) {
        status = U_ZERO_ERROR;
        collator_ = ucol_open("", &status);
    }
    if (collator_) ucol_setStrength(collator_, UCOL_TERTIARY);
}

LocaleCollator::~LocaleCollator()
{
    if (collator_) ucol_close(collator_);
}

int LocaleCollator::Compare(std::u16string_view a, std::u16string_view b) const
{
    // A comparison that cannot be made counts as equal.
    if (!collator_) return 0;
    const UCollationResult r =
        ucol_strcoll(collator_, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                     reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

void LocaleCollator::SortKey(std::u16string_view text, std::string& out) const
{
    out.clear();
    if (!collator_) return;
    const UChar* source = reinterpret_cast<const UChar*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    // Starts from the string's own capacity, at least 64 bytes, so a reused out usually needs one
    // call; a longer key makes ICU report its full length, and the key is built again at that
    // size.
    out.resize(out.capacity() < 64 ? 64 : out.capacity());
    int32_t needed = ucol_getSortKey(collator_, source, length, reinterpret_cast<uint8_t*>(out.data()),
                                     static_cast<int32_t>(out.size()));
    if (needed > static_cast<int32_t>(out.size())) {
        out.resize(static_cast<size_t>(needed));
        needed = ucol_getSortKey(collator_, source, length, reinterpret_cast<uint8_t*>(out.data()), needed);
    }
    out.resize(needed > 0 ? static_cast<size_t>(needed) : 0);
}

int LocaleAnsiCodePage(uint32_t lcid)
{
    const std::string name = LocaleNameForLcid(lcid);
    // These defaults stay when the LCID has no ICU name; the OEM page is looked up only to be
    // dropped.
    int ansi = 1252, oem = 850;
    if (!name.empty()) WindowsCodePagesForLocale(name, ansi, oem);
    return ansi;
}

}  // namespace dbf
