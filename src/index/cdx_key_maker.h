// The key a FoxPro compound index tag holds for a record image: a lone
// field's key straight from its stored bytes, any other expression compiled
// against the table, the value laid out as the tag's kind lays it out, and
// whether the tag's FOR clause takes the record at all.
#pragma once

#include "expr/dbf_parser.h"
#include "index/cdx_file.h"

#include <cstdint>
#include <vector>

namespace dbf {

class DbfFile;
class DbfFieldDef;

class CdxKeyMaker {
public:
    using Key = std::vector<uint8_t>;

    // Raises Exception when the tag's keys cannot be computed here (an
    // expression or FOR clause this engine refuses, a kind of field whose
    // keys are not known). The table and the tag must outlive the maker.
    CdxKeyMaker(DbfFile& table, const CdxTagInfo& tag);

    // Whether the expression is a computed one (not a lone field).
    bool Computed() const { return lone_ == nullptr; }

    // Whether the tag takes the record.
    bool Takes(int32_t recNo, const uint8_t* record);

    // The record's key (KeyLength bytes, fill included). Raises Exception
    // when the value does not fit the tag's kind of keys.
    std::vector<uint8_t> Make(int32_t recNo, const uint8_t* record);

private:
    void FieldKey(const uint8_t* record, uint8_t* key, size_t room) const;
    bool IsNull(const uint8_t* record) const;

    DbfFile& table_;
    const CdxTagInfo& tag_;
    DbfParser key_;
    DbfParser filter_;
    bool hasFilter_ = false;
    const DbfFieldDef* lone_ = nullptr;
    const DbfFieldDef* nullable_ = nullptr;
};

}  // namespace dbf
