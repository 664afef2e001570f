// The check of a FoxPro compound index against its table.
#include "index/cdx_check.h"

#include "expr/dbf_parser.h"
#include "index/cdx_cursor.h"
#include "index/cdx_table.h"
#include "index/index_keys.h"
#include "platform/ascii.h"
#include "platform/byte_order.h"
#include "platform/text_conversion.h"
#include "platform/exception.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace dbf {

namespace {

using Key = std::vector<uint8_t>;

// Collects problems up to a limit and counts the rest.
class Problems {
public:
    Problems(CdxCheckResult& result, size_t limit) : result_(result), limit_(limit) {}
    ~Problems()
    {
        if (dropped_ > 0) result_.problems.push_back(Format("... and %zu more", dropped_));
    }
    void Add(std::string text)
    {
        if (result_.problems.size() < limit_) result_.problems.push_back(std::move(text));
        else ++dropped_;
    }

private:
    CdxCheckResult& result_;
    size_t limit_;
    size_t dropped_ = 0;
};

// Computes a tag's key for a record image: its expression compiled against
// the table, the value laid out as the tag's kind lays it out.
class KeyMaker {
public:
    KeyMaker(DbfFile& table, const CdxTagInfo& tag) : table_(table), tag_(tag), key_(&table), filter_(&table)
    {
        lone_ = CdxLoneField(table, tag.expression);
        if (lone_) {
            const char letter = AsciiUpper(static_cast<char>(lone_->NativeFieldType()));
            if (std::string("CVQLINFBDT").find(letter) == std::string::npos)
                throw Exception(Format("keys of a field of type %c are not known here", letter));
        } else {
            key_.SetSuppliesRecNo(true);
            key_.SetExpression(tag.expression);
        }
        if (!tag.forExpression.empty()) {
            filter_.SetSuppliesRecNo(true);
            filter_.SetForIndexKey(false);
            filter_.SetExpression(tag.forExpression);
            if (filter_.CompiledKind() != ExprValueKind::vkBoolean)
                throw Exception("its FOR clause does not give a logical value");
            hasFilter_ = true;
        }
        if (tag.Nullable()) {
            // Only a lone field tells whether the value is null.
            nullable_ = lone_;
            if (!nullable_ || !table.NullFlagsFieldDef())
                throw Exception("its key on a nullable value is not a lone field of the table");
        }
    }

    // Whether the expression is a computed one (not a lone field).
    bool Computed() const { return lone_ == nullptr; }

    // Whether the tag takes the record.
    bool Takes(int32_t recNo, const uint8_t* record)
    {
        if (!hasFilter_) return true;
        filter_.SetRecNo(recNo);
        return filter_.EvaluateRecord(record)[0] != 0;
    }

    Key Make(int32_t recNo, const uint8_t* record)
    {
        const size_t length = static_cast<size_t>(tag_.keyLength);
        Key key(length, CdxFillByte(tag_.kind));
        size_t at = 0;
        if (nullable_) {
            if (IsNull(record)) return Key(length, 0);
            key[at++] = kCdxValuePresent;
        }
        if (lone_) {
            FieldKey(record, key.data() + at, length - at);
            return key;
        }
        key_.SetRecNo(recNo);
        const uint8_t* value = key_.EvaluateRecord(record);
        const ExprValueKind kind = key_.CompiledKind();
        double number = 0;
        int64_t whole = 0;
        if (kind == ExprValueKind::vkInteger) {
            int32_t v;
            std::memcpy(&v, value, sizeof v);
            whole = v;
            number = v;
        } else if (kind == ExprValueKind::vkLargeInt) {
            std::memcpy(&whole, value, sizeof whole);
            number = static_cast<double>(whole);
        } else if (kind == ExprValueKind::vkFloat || kind == ExprValueKind::vkDateTime) {
            std::memcpy(&number, value, sizeof number);
            if (kind == ExprValueKind::vkDateTime && number != 0) number += kJulianDayOf18991230;
        }
        switch (tag_.kind) {
        case CdxKeyKind::Character: {
            if (kind != ExprValueKind::vkString) throw Exception("its key expression does not give text");
            const size_t n = key_.TextResultLength(value, length - at);
            std::memcpy(key.data() + at, value, n);
            break;
        }
        case CdxKeyKind::Double:
            if (length - at < 8) throw Exception("its keys are too short for numbers");
            EncodeCdxDouble(number, key.data() + at);
            break;
        case CdxKeyKind::Integer:
            if (length - at < 4) throw Exception("its keys are too short for integers");
            EncodeCdxInteger(static_cast<int32_t>(whole), key.data() + at);
            break;
        case CdxKeyKind::Logical:
            if (kind != ExprValueKind::vkBoolean) throw Exception("its key expression does not give a logical value");
            key[at] = value[0] ? 'T' : 'F';
            break;
        }
        return key;
    }

private:
    // The key of a lone field straight from its stored bytes.
    void FieldKey(const uint8_t* record, uint8_t* key, size_t room) const
    {
        const uint8_t* bytes = record + lone_->FieldOffset();
        const auto size = static_cast<size_t>(lone_->Size());
        const std::string text(reinterpret_cast<const char*>(bytes), size);
        double number = 0;
        switch (AsciiUpper(static_cast<char>(lone_->NativeFieldType()))) {
        case 'C': case 'V': case 'Q':
            if (tag_.kind != CdxKeyKind::Character) throw Exception("its keys are not text");
            std::memcpy(key, bytes, std::min(size, room));
            return;
        case 'L':
            if (tag_.kind != CdxKeyKind::Logical) throw Exception("its keys are not logical values");
            key[0] = (bytes[0] == 'T' || bytes[0] == 't' || bytes[0] == 'Y' || bytes[0] == 'y') ? 'T' : 'F';
            return;
        case 'I': {
            if (tag_.kind != CdxKeyKind::Integer || room < 4 || size < 4) throw Exception("its keys are not integers");
            EncodeCdxInteger(static_cast<int32_t>(ReadLE32(bytes)), key);
            return;
        }
        case 'B': number = size == 8 ? BitsToDouble(ReadLE64(bytes)) : 0; break;
        case 'N': case 'F': {
            const std::string trimmed = TrimBlanks(text);
            if (!trimmed.empty() && !TryTextToFloat(trimmed, number)) number = 0;
            break;
        }
        case 'D': {
            const std::string trimmed = TrimBlanks(text);
            if (!trimmed.empty()) number = JulianDayOf(text);
            break;
        }
        case 'T':
            if (size == 8 && ReadLE32(bytes) != 0)
                number = static_cast<double>(ReadLE32(bytes)) + ReadLE32(bytes + 4) / 86400000.0;
            break;
        }
        if (tag_.kind != CdxKeyKind::Double || room < 8) throw Exception("its keys are not numbers");
        EncodeCdxDouble(number, key);
    }

    // The Julian day number of a YYYYMMDD text (0 when it is none).
    static double JulianDayOf(const std::string& text)
    {
        int y = 0, m = 0, d = 0;
        for (size_t i = 0; i < 8; ++i) {
            if (text[i] < '0' || text[i] > '9') return 0;
            int& part = i < 4 ? y : i < 6 ? m : d;
            part = part * 10 + (text[i] - '0');
        }
        const int a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
        return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
    }

    bool IsNull(const uint8_t* record) const
    {
        const int32_t bit = nullable_->NullPosition();
        if (bit < 0) return false;
        const DbfFieldDef& flags = *table_.NullFlagsFieldDef();
        if (bit / 8 >= flags.Size()) return false;
        return (record[flags.FieldOffset() + bit / 8] >> (bit % 8)) & 1;
    }

    DbfFile& table_;
    const CdxTagInfo& tag_;
    DbfParser key_;
    DbfParser filter_;
    bool hasFilter_ = false;
    const DbfFieldDef* lone_ = nullptr;
    const DbfFieldDef* nullable_ = nullptr;
};

std::string ShownKey(const CdxTagInfo& tag, const Key& key)
{
    return "'" + CdxKeyText(key.data(), tag.keyLength, tag.kind, tag.Nullable(), tag.dateKeys) + "'";
}

CdxCheckResult CheckTag(const CdxFile& file, const CdxTagInfo& tag, DbfFile& table, size_t maxProblems)
{
    CdxCheckResult result;
    result.tag = tag.name;
    Problems problems(result, maxProblems);
    const int32_t records = table.CountRecords();
    // Record number -> keys its entries hold.
    std::multimap<int32_t, Key> entries;
    std::set<Key> keyValues;
    try {
        CdxCursor cursor(file, tag);
        Key previous;
        uint32_t previousRecNo = 0;
        for (bool on = cursor.First(); on; on = cursor.Next()) {
            Key key(cursor.Key(), cursor.Key() + cursor.KeyLength());
            const uint32_t recNo = cursor.RecNo();
            ++result.entries;
            if (result.entries > 1 && (key < previous || (key == previous && recNo <= previousRecNo))) {
                result.damaged = true;
                problems.Add(Format("entry %lld (record %u) is out of order", result.entries, recNo));
            }
            if (recNo < 1 || recNo > static_cast<uint32_t>(records)) {
                result.stale = true;
                problems.Add(Format("entry %lld points at record %u; the table has %d", result.entries, recNo, records));
            }
            entries.emplace(static_cast<int32_t>(recNo), key);
            keyValues.insert(key);
            previous = std::move(key);
            previousRecNo = recNo;
        }
    } catch (const DbfError& e) {
        result.damaged = true;
        problems.Add(e.Message());
        return result;
    }

    std::optional<KeyMaker> maker;
    try {
        maker.emplace(table, tag);
    } catch (const Exception& e) {
        result.keysNotCompared = e.Message();
        return result;
    }
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    // A computed expression that no record's entry agrees with is taken to
    // be computed differently here (a function of another dialect), not
    // for a stale file.
    long long matched = 0, compared = 0;
    CdxCheckResult keyless = result;
    try {
        for (int32_t recNo = 1; recNo <= records; ++recNo) {
            table.FetchRecord(recNo, record.data());
            const bool taken = maker->Takes(recNo, record.data());
            const Key expected = taken ? maker->Make(recNo, record.data()) : Key();
            auto [first, last] = entries.equal_range(recNo);
            bool present = false;
            for (auto it = first; it != last; ++it) {
                ++compared;
                if (taken && it->second == expected) {
                    ++matched;
                    present = true;
                } else {
                    result.stale = true;
                    problems.Add(taken ? Format("record %d is entered under %s; its key is %s", recNo,
                                                ShownKey(tag, it->second).c_str(), ShownKey(tag, expected).c_str())
                                       : Format("record %d is entered under %s, but the FOR clause leaves it out",
                                                recNo, ShownKey(tag, it->second).c_str()));
                }
            }
            if (!taken || present) continue;
            // A unique tag holds each key once, for whichever record had it first.
            if (tag.Unique() && keyValues.count(expected)) continue;
            result.stale = true;
            problems.Add(Format("record %d (key %s) is missing", recNo, ShownKey(tag, expected).c_str()));
        }
    } catch (const Exception& e) {
        result.keysNotCompared = e.Message();
    }
    if (maker->Computed() && compared > 0 && matched == 0 && result.keysNotCompared.empty()) {
        keyless.keysNotCompared = "no entry holds the key this program computes for its record";
        return keyless;
    }
    return result;
}

}  // namespace

std::vector<CdxCheckResult> CheckCdxFile(const CdxFile& file, DbfFile& table, size_t maxProblems)
{
    std::vector<CdxCheckResult> results;
    for (const CdxTagInfo& tag : file.Tags()) results.push_back(CheckTag(file, tag, table, maxProblems));
    return results;
}

}  // namespace dbf
