// Writing records as dump does, for dump and for the commands that pick
// records by key or by value.
#pragma once

#include "dataset/dbf_dataset.h"
#include "table_access.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace dbftool {

enum class DumpFormat { JsonLines, Csv };

// Which columns dump writes and how its CSV looks.
struct DumpLayout {
    bool withRecNo = false;            // the record number first: "_recno"
    std::vector<std::string> fields;   // these fields in this order; empty: all
    char delimiter = ',';              // CSV
    const char* lineEnd = "\n";        // CSV; "\r\n" with --crlf
    bool header = true;                // CSV
};

// Writes the active record of an open dataset as one JSON object a line
// (or a CSV line), its text converted from the table's code page; with
// withDeleted, the deletion mark too. Takes the dataset's fields at once
// (they stop transliterating: the conversion is its own).
class RecordWriter {
public:
    // A field of layout.fields the table lacks raises UsageError.
    RecordWriter(dbf::DbfDataset& dataSet, DumpFormat format, bool withDeleted, const DumpLayout& layout = {});
    // The CSV header line; nothing for JSON lines.
    void WriteHeader(std::ostream& out) const;
    void WriteActive(std::ostream& out);
    // Every record the dataset shows, from the first, but the first `offset`
    // ones and at most `limit` (all when negative); returns how many.
    long WriteAll(std::ostream& out, long offset = 0, long limit = -1);
    // True when every field written is read from the record's bytes and the
    // table alone (PlanStoredColumn): WriteTable can then walk the table.
    bool ReadsRecordBytesOnly() const;
    // What WriteAll writes for a dataset in the records' own order (no
    // index) that hides deleted records unless withDeleted, the records
    // passing `accepts` when given, read straight from the table rather than
    // through the dataset; needs ReadsRecordBytesOnly.
    template <typename Accepts>
    long WriteTable(std::ostream& out, Accepts accepts, long offset = 0, long limit = -1);

private:
    enum class WalkStep { End, Passed, Chosen };
    // The lines of the records a walk chooses, but the first `offset` ones
    // and at most `limit`: advance() steps the walk and says what it met,
    // append(line) adds the line of the record it chose.
    template <typename Advance, typename Append>
    long WriteLines(std::ostream& out, long offset, long limit, Advance advance, Append append);
    // Appends the active record's line.
    void AppendActive(std::string& line);
    // Appends the line of a record image read from the table.
    void AppendRecord(const uint8_t* record, int32_t recNo, std::string& line);

    struct Column {
        dbf::Field* field;
        StoredColumn stored;
    };

    dbf::DbfDataset& dataSet_;
    DumpFormat format_;
    bool withDeleted_;
    DumpLayout layout_;
    int codePage_;
    bool asciiPage_;
    std::vector<Column> columns_;
    std::vector<std::string> names_;  // UTF-8; as JSON strings for JSON lines
    ValueScratch scratch_;
    std::string line_;
};

template <typename Advance, typename Append>
long RecordWriter::WriteLines(std::ostream& out, long offset, long limit, Advance advance, Append append)
{
    // The lines go out some 64 KB at a time; those before a record that
    // cannot be read go out before the error.
    constexpr size_t kBatchBytes = 64 * 1024;
    line_.clear();
    const auto writeBatch = [&] {
        out.write(line_.data(), static_cast<std::streamsize>(line_.size()));
        line_.clear();
    };
    long written = 0;
    long skipped = 0;
    try {
        while (limit < 0 || written < limit) {
            const WalkStep step = advance();
            if (step == WalkStep::End) break;
            if (step == WalkStep::Passed) continue;
            if (skipped < offset) {
                ++skipped;
                continue;
            }
            append(line_);
            ++written;
            if (line_.size() < kBatchBytes) continue;
            writeBatch();
            // Output that cannot be written ends the work (the tool says so).
            if (!out) return written;
        }
    } catch (...) {
        writeBatch();
        throw;
    }
    writeBatch();
    out.flush();
    return written;
}

template <typename Accepts>
long RecordWriter::WriteTable(std::ostream& out, Accepts accepts, long offset, long limit)
{
    dbf::DbfFile& table = *dataSet_.TableFile();
    const int32_t length = table.RecordLength();
    std::vector<uint8_t> record(static_cast<size_t>(std::max(length, 1)));
    int32_t n = 0;
    // As the dataset walks: up to the last record the file holds, a record
    // cut short (the file shrank meanwhile) ending the walk.
    const auto advance = [&] {
        if (!table.RecordExists(++n) || table.FetchRecord(n, record.data()) < length) return WalkStep::End;
        if (!withDeleted_ && record[0] == '*') return WalkStep::Passed;
        return accepts(record.data()) ? WalkStep::Chosen : WalkStep::Passed;
    };
    return WriteLines(out, offset, limit, advance, [&](std::string& line) { AppendRecord(record.data(), n, line); });
}

// Selects the tag (of the table's production index, or of one of the NDX
// files, opened first) as the dataset's index; raises when there is none.
void SelectDatasetIndex(dbf::DbfDataset& dataSet, const std::vector<std::string>& ndxFiles, const std::string& tag);

// The live records of a tag (of the table's production index, or of one of
// the NDX files) from the first key not below `from` to the last key not
// above `to`, one JSON object a line; with nearest, those with the first
// key not below `from` (the key found stands for both ends). Returns how
// many were written.
long DumpIndexRange(const std::string& path, const std::vector<std::string>& ndxFiles, const std::string& tag,
                    const std::optional<std::string>& fromText, const std::optional<std::string>& toText,
                    bool nearest, std::ostream& out);

}  // namespace dbftool
