/*
 * Reads a table's structural compound index for the dbftool commands without writing it.
 * CdxSearchKey turns command-line text into a key of the tag's length and kind. TagRange walks a
 * CdxCursor from that key, or from the first entry, up to the upper key and collects record
 * numbers. DumpCdxOrder ties these together: it opens the table through a read-only dataset,
 * gathers the numbers of the range, moves the dataset to each by bookmark, and writes the records
 * that pass the deleted, filter, offset and limit checks.
 */
#include "cdx_access.h"

#include "commands.h"
#include "dataset_access.h"
#include "index/cdx_cursor.h"
#include "index/cdx_table.h"
#include "index/index_keys.h"
#include "platform/ascii.h"
#include "platform/code_pages.h"
#include "platform/text_conversion.h"
#include "record_input.h"
#include "table_access.h"
#include "table_expression.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dbftool {

std::unique_ptr<dbf::CdxFile> OpenTableCdx(dbf::DbfFile& table) { return dbf::OpenStructuralCdx(table); }

char CdxTypeLetter(const dbf::CdxTagInfo& tag)
{
    switch (tag.kind) {
    case dbf::CdxKeyKind::Character: return 'C';
    // Double keys hold both numbers and dates; the tag's dateKeys flag decides which letter they
    // get.
    case dbf::CdxKeyKind::Double: return tag.dateKeys ? 'D' : 'N';
    case dbf::CdxKeyKind::Integer: return 'I';
    case dbf::CdxKeyKind::Logical: return 'L';
    }
    // A kind outside the four enumerators reports as character.
    return 'C';
}

long long CountCdxEntries(const dbf::CdxFile& file, const dbf::CdxTagInfo& tag)
{
    long long count = 0;
    dbf::CdxCursor cursor(file, tag);
    // Counts by walking the whole tag from its first entry, so the cost grows with the number of
    // entries.
    for (bool on = cursor.First(); on; on = cursor.Next()) ++count;
    return count;
}

std::vector<uint8_t> CdxSearchKey(const dbf::CdxTagInfo& tag, int codePage, const std::string& text)
{
    if (!tag.SearchableByText())
        throw InputError("tag " + tag.name + " is sorted under the collation " + tag.collation +
                         ": its keys cannot be searched with a text");
    const size_t length = static_cast<size_t>(tag.keyLength);
    // Bytes not written below keep the tag's fill value, so a short text leaves the rest of a
    // character key padded.
    std::vector<uint8_t> key(length, tag.Fill());
    size_t at = 0;
    // A nullable tag's key starts with a presence byte, which shifts the value by one and leaves
    // one byte less room: in a 10-byte nullable key the text goes into bytes 1 to 9.
    if (tag.Nullable()) key[at++] = dbf::kCdxValuePresent;
    const size_t room = length - at;
    auto number = [&]() {
        double value = 0;
        if (!dbf::TryTextToFloat(text, value))
            throw UsageError("'" + text + "' is not a number, and tag " + tag.name + " has numeric keys");
        return value;
    };
    switch (tag.kind) {
    case dbf::CdxKeyKind::Character: {
        const std::string bytes = dbf::Utf8ToCodePage(codePage, text);
        // Text longer than the room is cut: a 12-byte conversion into 10 bytes of room keeps the
        // first 10.
        std::memcpy(key.data() + at, bytes.data(), std::min(bytes.size(), room));
        break;
    }
    case dbf::CdxKeyKind::Double: {
        // A key too short for the 8-byte encoding stays all fill.
        if (room < 8) break;
        dbf::DateTime day = 0;
        double value = 0;
        // A date text becomes its day number plus kJulianDayOf18991230, the value the key encodes;
        // an empty text on a date tag gives 0, and any other text must read as a number.
        if (tag.dateKeys && ParseDayText(text, day)) value = day + dbf::kJulianDayOf18991230;
        else if (tag.dateKeys && text.empty()) value = 0;
        else value = number();
        dbf::EncodeCdxDouble(value, key.data() + at);
        break;
    }
    case dbf::CdxKeyKind::Integer: {
        if (room < 4) break;
        const double value = number();
        // Fractions and values outside int32 raise before the cast: 3.5 and 3000000000 are both
        // refused.
        if (value != std::floor(value) || value < INT32_MIN || value > INT32_MAX)
            throw UsageError("'" + text + "' is not a whole number, and tag " + tag.name + " has integer keys");
        dbf::EncodeCdxInteger(static_cast<int32_t>(value), key.data() + at);
        break;
    }
    case dbf::CdxKeyKind::Logical: {
        const std::string upper = dbf::AsciiUpperText(text);
        // The text is upper-cased first, so "t", ".t." and "true" all give T.
        if (upper == "T" || upper == ".T." || upper == "TRUE" || upper == "Y") key[at] = 'T';
        else if (upper == "F" || upper == ".F." || upper == "FALSE" || upper == "N") key[at] = 'F';
        else throw UsageError("'" + text + "' is not T or F, and tag " + tag.name + " has logical keys");
        break;
    }
    }
    return key;
}

bool TableIsFoxPro(const std::string& path)
{
    return OpenTableForReading(path)->TableFormat() == dbf::TableFormat::tfFoxPro;
}

bool NamesCdxTag(const std::string& path, const std::string& tag)
{
    auto table = OpenTableForReading(path);
    // A production index tag of that name comes first: the name counts as a compound-index tag
    // only when FindIndexFile finds nothing.
    if (table->FindIndexFile(tag)) return false;
    auto file = OpenTableCdx(*table);
    return file && file->FindTag(tag);
}

namespace {

// The record numbers of the tag in its order with keys from..to.
std::vector<int32_t> TagRange(const dbf::CdxFile& file, const dbf::CdxTagInfo& tag,
                              std::optional<std::vector<uint8_t>> from, std::optional<std::vector<uint8_t>> to,
                              bool nearest)
{
    std::vector<int32_t> numbers;
    dbf::CdxCursor cursor(file, tag);
    const size_t length = static_cast<size_t>(tag.keyLength);
    // With a from key the walk starts at the entry SeekNearest lands on; without one, at the tag's
    // first entry.
    bool on = from ? cursor.SeekNearest(from->data()) : cursor.First();
    // With nearest, the key landed on also becomes the upper end, so only entries equal to it
    // follow: from "Sm" landing on "Smith" yields the Smith records and stops at the next name.
    if (on && nearest) to = std::vector<uint8_t>(cursor.Key(), cursor.Key() + length);
    for (; on; on = cursor.Next()) {
        // Keys compare bytewise over the full key length, and the walk ends at the first key above
        // to, so entries equal to to are kept.
        if (to && std::memcmp(cursor.Key(), to->data(), length) > 0) break;
        numbers.push_back(static_cast<int32_t>(cursor.RecNo()));
    }
    // Reversing the collected numbers puts a descending tag's greatest key first.
    if (tag.descending) std::reverse(numbers.begin(), numbers.end());
    return numbers;
}

}  // namespace

long DumpCdxOrder(const CdxDumpRequest& request, std::ostream& out)
{
    dbf::DbfDataset dataSet;
    SetDatasetPath(dataSet, request.path);
    dataSet.SetReadOnly(true);
    // Every record can be reached by number; deleted ones are left out here.
    dataSet.SetShowDeleted(true);
    OpenDataset(dataSet);
    dbf::DbfFile& table = *dataSet.TableFile();
    auto file = OpenTableCdx(table);
    const dbf::CdxTagInfo* tag = file ? file->FindTag(request.tag) : nullptr;
    if (!tag) throw InputError("no index tag " + request.tag + " (list them with: dbftool index list)");
    const int codePage = TextCodePage(table);
    std::optional<std::vector<uint8_t>> from, to;
    // Both end keys are built before anything is written, so a bad key text raises ahead of the
    // header.
    if (request.from) from = CdxSearchKey(*tag, codePage, *request.from);
    if (request.to) to = CdxSearchKey(*tag, codePage, *request.to);
    const std::vector<int32_t> numbers = TagRange(*file, *tag, from, to, request.nearest);

    // Built even without a filter, from an empty expression; it is consulted only when
    // request.filter is set.
    RecordFilter filter(table, request.filter.value_or(""), request.ignoreCase, request.partialCompare);
    RecordWriter writer(dataSet, request.format, request.withDeleted, request.layout);
    writer.WriteHeader(out);
    const int32_t records = table.CountRecords();
    long written = 0, skipped = 0;
    for (const int32_t number : numbers) {
        // A negative limit means no limit. The offset counts only records that passed the deleted
        // and filter checks, so offset 2 with limit 5 writes the third to seventh matching
        // records.
        if (request.limit >= 0 && written >= request.limit) break;
        // An entry past the table's end (a stale index) has no record to show.
        if (number < 1 || number > records) continue;
        // The bookmark holds the raw bytes of the 32-bit record number.
        dbf::Bookmark bookmark(sizeof number);
        std::memcpy(bookmark.data(), &number, sizeof number);
        dataSet.GotoBookmark(bookmark);
        if (!request.withDeleted && dataSet.IsDeleted()) continue;
        if (request.filter && !filter.Accepts(dataSet.ActiveRecordData())) continue;
        if (skipped < request.offset) {
            ++skipped;
            continue;
        }
        writer.WriteActive(out);
        ++written;
        // A failed stream ends the walk; the count returned covers the records written up to then.
        if (!out) break;
    }
    out.flush();
    return written;
}

}  // namespace dbftool
