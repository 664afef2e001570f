// The check of a FoxPro compound index against its table.
#include "index/cdx_check.h"

#include "index/cdx_cursor.h"
#include "index/cdx_key_maker.h"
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

using Key = CdxKeyMaker::Key;

// Collects problems up to a limit and counts the rest.
class Problems {
public:
    // Problems are written straight into result.problems, and the limit counts the lines already
    // there.
    Problems(CdxCheckResult& result, size_t limit) : result_(result), limit_(limit) {}
    ~Problems()
    {
        // One closing line counts what Add dropped.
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

std::string ShownKey(const CdxTagInfo& tag, const Key& key)
{
    return "'" + CdxKeyText(key.data(), tag.keyLength, tag.kind, tag.Nullable(), tag.dateKeys) + "'";
}

// The check makes two passes. The tag's entries are walked in index order and gathered, then every
// record's own key is computed and compared with what the entries hold for it.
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
            // Entries are ordered by key, then by record number. Two entries with equal keys need
            // strictly rising record numbers, so records 7 then 7, or 9 then 4, are reported.
            if (result.entries > 1 && (key < previous || (key == previous && recNo <= previousRecNo))) {
                result.damaged = true;
                problems.Add(Format("entry %lld (record %u) is out of order", result.entries, recNo));
            }
            if (recNo < 1 || recNo > static_cast<uint32_t>(records)) {
                result.stale = true;
                problems.Add(Format("entry %lld points at record %u; the table has %d", result.entries, recNo, records));
            }
            // A multimap is used because a stale tag can hold several entries for one record.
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

    std::optional<CdxKeyMaker> maker;
    try {
        // Building the key maker can fail for a key expression this engine does not compute. The
        // reason is then returned with the walk's findings.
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
    // This snapshot is taken before any record is compared. It is returned instead of the result
    // when every computed key disagrees.
    CdxCheckResult keyless = result;
    try {
        for (int32_t recNo = 1; recNo <= records; ++recNo) {
            table.FetchRecord(recNo, record.data());
            const bool taken = maker->Takes(recNo, record.data());
            // A record the FOR clause leaves out gets an empty key and should have no entry.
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
        // A failed fetch or key computation stops the comparison but keeps the problems found so
        // far.
        result.keysNotCompared = e.Message();
    }
    // For example, a computed tag with 100 entries compared and none matching yields the walk-only
    // result with this reason.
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
