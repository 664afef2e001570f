// Computing a FoxPro compound index tag's key for a record image: the key
// expression compiled against the table (or a lone field's stored bytes),
// the value laid out as the tag's key kind lays it out, the null flag of a
// nullable field, and whether the tag's FOR clause takes the record.
#pragma once

#include "expr/dbf_parser.h"
#include "index/cdx_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dbf {

class DbfFile;
class DbfFieldDef;

class CdxKeyMaker {
public:
    using Key = std::vector<uint8_t>;

    // Raises Exception with the reason when this engine cannot compute the
    // tag's keys. The tag must outlive the maker.
    CdxKeyMaker(DbfFile& table, const CdxTagInfo& tag);

    // Whether the expression is a computed one (not a lone field).
    bool Computed() const { return lone_ == nullptr; }
    // Whether the tag takes the record.
    bool Takes(int32_t recNo, const uint8_t* record);
    // The record's key (keyLength bytes). Raises Exception when the value
    // is not of the tag's kind.
    Key Make(int32_t recNo, const uint8_t* record);

private:
    // The key of a lone field straight from its stored bytes.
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
