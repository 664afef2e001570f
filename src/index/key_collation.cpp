/*
 * Implements the key order: in byte order keys are compared by CompareBinaryKeys, and under a
 * locale they are decoded to UTF-16 and handed to the LocaleCollator. For single-byte code pages,
 * SetLocale fills three 256-entry tables, and after kComparisonsBeforeTables comparisons through
 * the collator (or at the first order key) a ByteCollation is built from them and used from then
 * on. SetBinary and SetLocale reset all of this state. PrepareSearch must precede CompareSearch,
 * because it builds due tables or decodes the search key into searchView_.
 */
#include "index/key_collation.h"

#include "index/index_keys.h"
#include "platform/code_pages.h"
#include "storage/code_page_file.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"

#include <cstring>
#include <vector>

namespace dbf {

namespace {

bool IsMultiByteCodePage(int codePage)
{
    // Code pages whose characters may take more than one byte; no per-byte tables are built for
    // them.
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361;
}

char16_t DecodeByte(int codePage, uint8_t byte)
{
    const char c = static_cast<char>(byte);
    const std::u16string unit = DecodeCodePage(codePage, std::string_view(&c, 1));
    // A byte the converter does not turn into exactly one UTF-16 unit keeps its own value as the
    // unit.
    return unit.size() == 1 ? unit[0] : static_cast<char16_t>(byte);
}

}  // namespace

KeyCollation::KeyCollation() { SetBinary(0); }
KeyCollation::~KeyCollation() = default;

void KeyCollation::SetBinary(int tableCodePage)
{
    byteCollation_.reset();
    // -1: in byte order the tables never become due.
    tablesDue_ = -1;
    collator_.reset();
    tableCodePage_ = collationCodePage_ = tableCodePage;
    sameCodePage_ = true;
    singleByte_ = true;
}

void KeyCollation::SetLocale(uint32_t lcid, int tableCodePage, int collationCodePage)
{
    // A locale orders keys in its single-byte ANSI code page, which holds
    // only part of what UTF-8 text can: the order it promises cannot be kept.
    if (tableCodePage == kUtf8CodePage && collationCodePage != kUtf8CodePage)
        throw DbfError(Format("The index orders keys by locale 0x%04X in code page %d; the table's text is UTF-8, "
                              "which that order cannot hold. Use an index in byte order for this table.",
                              static_cast<unsigned>(lcid), collationCodePage));
    byteCollation_.reset();
    tablesDue_ = -1;
    collator_ = std::make_unique<LocaleCollator>(lcid);
    tableCodePage_ = tableCodePage;
    collationCodePage_ = collationCodePage;
    sameCodePage_ = tableCodePage == collationCodePage;
    singleByte_ = !IsMultiByteCodePage(tableCodePage) && !IsMultiByteCodePage(collationCodePage);
    // Per-byte tables only work when both code pages are single-byte; otherwise tablesDue_ stays
    // -1, no tables are ever built, and every key is decoded through the converters.
    if (!singleByte_) return;
    for (int b = 0; b < 256; ++b) {
        uint8_t translated = static_cast<uint8_t>(b);
        if (!sameCodePage_) {
            const char source = static_cast<char>(b);
            char destination = source;
            TranslateText(tableCodePage, collationCodePage, &source, 1, &destination);
            translated = static_cast<uint8_t>(destination);
        }
        translate_[b] = translated;
        collationUnits_[b] = DecodeByte(collationCodePage, static_cast<uint8_t>(b));
    }
    // Composes the two tables so a stored byte decodes in one lookup: table byte b becomes
    // collation byte translate_[b], whose unit is collationUnits_[translate_[b]].
    for (int b = 0; b < 256; ++b) storedUnits_[b] = collationUnits_[translate_[b]];
    tablesDue_ = kComparisonsBeforeTables;
}

bool KeyCollation::BuildTables()
{
    // Built once, when the work ahead pays for it; a locale they cannot
    // express goes on through the collator.
    tablesDue_ = -1;
    byteCollation_ = ByteCollation::Build(*collator_, collationUnits_);
    if (byteCollation_) byteCollation_->SetStoredMap(translate_);
    return byteCollation_ != nullptr;
}

void KeyCollation::TranslateKey(const uint8_t* source, uint8_t* destination, int32_t length) const
{
    // A length of zero or less copies nothing.
    if (sameCodePage_ || length <= 0) {
        if (source != destination) std::memmove(destination, source, static_cast<size_t>(length > 0 ? length : 0));
        return;
    }
    if (singleByte_) {
        for (int32_t i = 0; i < length; ++i) destination[i] = translate_[source[i]];
        return;
    }
    // A conversion may change the byte length: keep the key's length, blank-padded.
    const std::string converted = TranslateString(
        tableCodePage_, collationCodePage_, std::string_view(reinterpret_cast<const char*>(source), length));
    // A conversion that yields 12 bytes for a 10-byte key loses its last 2; one that yields 8 is
    // followed by 2 blanks.
    const size_t n = std::min(converted.size(), static_cast<size_t>(length));
    std::memcpy(destination, converted.data(), n);
    std::memset(destination + n, ' ', static_cast<size_t>(length) - n);
}

std::u16string_view KeyCollation::DecodeStored(const uint8_t* key, int32_t length, char16_t* fixed,
                                               std::u16string& out) const
{
    // Keys longer than kMaxKey do not fit the fixed buffers, so they take the vector and the
    // converters.
    if (singleByte_ && length <= kMaxKey) {
        for (int32_t i = 0; i < length; ++i) fixed[i] = storedUnits_[key[i]];
        return std::u16string_view(fixed, static_cast<size_t>(length));
    }
    std::vector<uint8_t> translated(static_cast<size_t>(length));
    TranslateKey(key, translated.data(), length);
    return DecodeCollation(translated.data(), length, fixed, out);
}

std::u16string_view KeyCollation::DecodeCollation(const uint8_t* key, int32_t length, char16_t* fixed,
                                                  std::u16string& out) const
{
    if (singleByte_ && length <= kMaxKey) {
        for (int32_t i = 0; i < length; ++i) fixed[i] = collationUnits_[key[i]];
        return std::u16string_view(fixed, static_cast<size_t>(length));
    }
    out = DecodeCodePage(collationCodePage_, std::string_view(reinterpret_cast<const char*>(key), length));
    return out;
}

void KeyCollation::PrepareSearch(const uint8_t* search, int32_t length)
{
    // A countdown that has reached zero builds the tables here, so the search key need not be
    // decoded when they succeed.
    if (tablesDue_ == 0) BuildTables();
    // searchView_ points into searchUnits_ or search_, so it stays valid only until the next
    // PrepareSearch.
    if (collator_ && !byteCollation_) searchView_ = DecodeCollation(search, length, searchUnits_, search_);
}

int KeyCollation::CompareSearch(const uint8_t* search, const uint8_t* stored, int32_t length)
{
    if (!collator_) return CompareBinaryKeys(search, stored, length);
    // The search key is flagged as not stored (already in the collation code page), and the stored
    // key as stored, so the tables apply the stored map only to it.
    if (byteCollation_) return byteCollation_->Compare(search, false, stored, true, length);
    // Each comparison through the collator counts down; at zero the next PrepareSearch or
    // CompareStored builds the tables.
    if (tablesDue_ > 0) --tablesDue_;
    return collator_->Compare(searchView_, DecodeStored(stored, length, rightUnits_, right_));
}

int KeyCollation::CompareStored(const uint8_t* a, const uint8_t* b, int32_t length)
{
    if (!collator_) return CompareBinaryKeys(a, b, length);
    // When the countdown is at zero the tables are built here; if that fails, tablesDue_ becomes
    // -1 and the collator is used.
    if (byteCollation_ || (tablesDue_ == 0 && BuildTables())) return byteCollation_->Compare(a, true, b, true, length);
    if (tablesDue_ > 0) --tablesDue_;
    // Separate left and right buffers keep both decoded views valid during the one comparison.
    return collator_->Compare(DecodeStored(a, length, leftUnits_, left_), DecodeStored(b, length, rightUnits_, right_));
}

void KeyCollation::OrderKey(const uint8_t* stored, int32_t length, std::string& out)
{
    if (!collator_) {
        // Byte-wise with the end at the first NUL: the bytes before it, then
        // a zero that sorts before any continuation.
        int32_t n = 0;
        while (n < length && stored[n] != 0) ++n;
        out.assign(reinterpret_cast<const char*>(stored), static_cast<size_t>(n));
        return;
    }
    // Order keys are made for many keys at once: the tables pay at once.
    if (byteCollation_ || (tablesDue_ >= 0 && BuildTables())) {
        byteCollation_->SortKey(stored, true, length, out);
        return;
    }
    collator_->SortKey(DecodeStored(stored, length, leftUnits_, left_), out);
}

}  // namespace dbf
