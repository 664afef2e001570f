// The order of character keys: byte-wise without a locale, or the locale's
// collation, for which keys stored in the table's code page are translated
// into the locale's ANSI code page first. Search keys come already in that
// code page; one is prepared (decoded) once and compared with many stored keys.
#pragma once

#include "platform/byte_collation.h"
#include "platform/locale_collator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dbf {

class KeyCollation {
public:
    // The locale value that stands for byte-wise order.
    static constexpr uint32_t kBinaryCollation = 0x0A03;

    KeyCollation();
    ~KeyCollation();

    void SetBinary(int tableCodePage);
    void SetLocale(uint32_t lcid, int tableCodePage, int collationCodePage);
    bool IsBinary() const { return !collator_; }
    uint32_t Locale() const { return collator_ ? collator_->Lcid() : kBinaryCollation; }
    int CollationCodePage() const { return collationCodePage_; }
    int TableCodePage() const { return tableCodePage_; }

    // A stored key (table code page) into the collation code page; a plain
    // copy when the two are the same. Source and destination may be one buffer.
    void TranslateKey(const uint8_t* source, uint8_t* destination, int32_t length) const;

    // Decodes the search key (collation code page) for the comparisons that follow.
    void PrepareSearch(const uint8_t* search, int32_t length);
    // The prepared search key against a stored key of the same length.
    int CompareSearch(const uint8_t* search, const uint8_t* stored, int32_t length);
    // Two stored keys.
    int CompareStored(const uint8_t* a, const uint8_t* b, int32_t length);
    // Bytes whose byte-wise order is the order of stored keys.
    void OrderKey(const uint8_t* stored, int32_t length, std::string& out);

private:
    static constexpr int32_t kComparisonsBeforeTables = 4096;
    bool BuildTables();
    // The UTF-16 text of a key. Single-byte code pages decode by table into
    // the fixed buffer given; others through the converters into out.
    std::u16string_view DecodeStored(const uint8_t* key, int32_t length, char16_t* fixed, std::u16string& out) const;
    std::u16string_view DecodeCollation(const uint8_t* key, int32_t length, char16_t* fixed, std::u16string& out) const;

    std::unique_ptr<LocaleCollator> collator_;
    // A locale's order from tables over the code page's bytes rather than
    // from calls into the collator. The tables (for single-byte code pages
    // they can express) are built after a number of comparisons, or at the
    // first order key: building them costs some milliseconds.
    std::unique_ptr<ByteCollation> byteCollation_;
    int32_t tablesDue_ = -1;  // comparisons through the collator before the tables are built; -1 never
    int tableCodePage_ = 0;
    int collationCodePage_ = 0;
    bool singleByte_ = true;
    bool sameCodePage_ = true;
    char16_t storedUnits_[256];      // table byte -> collation byte -> UTF-16
    char16_t collationUnits_[256];   // collation byte -> UTF-16
    uint8_t translate_[256];         // table byte -> collation byte
    static constexpr int32_t kMaxKey = 128;
    char16_t searchUnits_[kMaxKey];
    char16_t leftUnits_[kMaxKey];
    char16_t rightUnits_[kMaxKey];
    std::u16string search_, left_, right_;
    std::u16string_view searchView_;
};

}  // namespace dbf
