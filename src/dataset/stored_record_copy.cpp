// The whole-table copy of a table made in its source's image: record images
// go over as the source stores them, memos are copied into the target's
// memo file, and only text meets a conversion (when the code pages differ).
#include "dataset/data_set.h"
#include "dataset/dbf_dataset.h"
#include "dataset/record_copy.h"
#include "dataset/text_recoding.h"
#include "platform/exception.h"
#include "platform/stream.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"
#include "storage/memo_file.h"

#include <cstring>
#include <optional>
#include <vector>

namespace dbf {

namespace {


// Record length and field count are compared first; then, field by field, the native type, offset,
// size and encoding. The error carries a 1-based field number.
void CheckSameLayout(const DbfFile& from, const DbfFile& to)
{
    const DbfFieldDefs& a = from.FieldDefinitions();
    const DbfFieldDefs& b = to.FieldDefinitions();
    // When the counts differ, the number reported is the first field past the shorter list: 5
    // fields against 7 reports field 6. With equal counts but different record lengths, it reports
    // one past the last field.
    if (from.RecordLength() != to.RecordLength() || a.Count() != b.Count())
        throw DatabaseError(msg::kLayoutsDiffer, std::min(a.Count(), b.Count()) + 1);
    for (int i = 0; i < a.Count(); ++i) {
        const DbfFieldDef& x = a.FieldAt(i);
        const DbfFieldDef& y = b.FieldAt(i);
        if (x.NativeFieldType() != y.NativeFieldType() || x.FieldOffset() != y.FieldOffset() ||
            x.Size() != y.Size() || x.Encoding() != y.Encoding())
            throw DatabaseError(msg::kLayoutsDiffer, i + 1);
    }
}

// Copies one record's values between the two tables.
class StoredRecordCopier {
public:
    // Refuses the copy before any record is written: first on a layout mismatch, then when the
    // code pages differ and no conversion between them is usable.
    StoredRecordCopier(DbfFile& from, DbfFile& to)
        : from_(from), to_(to), recoder_(from.EffectiveCodePage(), to.EffectiveCodePage())
    {
        CheckSameLayout(from, to);
        if (!recoder_.Same() && !recoder_.Usable())
            throw DatabaseError(msg::kCannotConvertCodePage,
                                       from.EffectiveCodePage(), to.EffectiveCodePage());
        // One buffer is reused for every record. The pointer Copy returns stays valid only until
        // the next Copy.
        record_.resize(static_cast<size_t>(to.RecordLength()));
    }

    // Starts from a byte-for-byte copy of the source image, whose length equals the target's by
    // CheckSameLayout. Memo pointers are then rewritten, and C fields are rewritten when the code
    // pages differ; everything else keeps the source bytes.
    uint8_t* Copy(const uint8_t* image)
    {
        std::memcpy(record_.data(), image, record_.size());
        const DbfFieldDefs& fields = to_.FieldDefinitions();
        for (int i = 0; i < fields.Count(); ++i) {
            const DbfFieldDef& field = fields.FieldAt(i);
            if (&field == to_.NullFlagsFieldDef()) continue;
            // Memo fields are always rewritten, because the block number in the image points into
            // the source's memo file.
            if (field.UsesMemoFile()) CopyMemo(i, field, image);
            else if (!recoder_.Same() && field.FieldType() == FieldType::ftString) RecodeText(i, field);
        }
        // Writing a value sets or clears its null flag; the copy keeps the
        // source's (an empty memo that is not null stays not null).
        if (to_.NullFlagsFieldDef()) {
            for (int i = 0; i < fields.Count(); ++i) {
                const DbfFieldDef& field = fields.FieldAt(i);
                if (field.NullPosition() < 0 || &field == to_.NullFlagsFieldDef()) continue;
                // A field whose value cannot be read from the source image counts as null, and its
                // flag in the copy is set to match.
                const bool isNull = !from_.ReadFieldValue(from_.FieldDefinitions().FieldAt(i), field.FieldType(), nullptr, image);
                to_.SetNullFlag(record_.data(), field, isNull);
            }
        }
        return record_.data();
    }

private:
    // Only text memos are converted; other memo-file fields pass their bytes through unchanged.
    bool IsText(const DbfFieldDef& field) const { return field.FieldType() == FieldType::ftMemo; }

    void CopyMemo(int position, const DbfFieldDef& field, const uint8_t* image)
    {
        int32_t block = 0;
        // The stream is shared by all records and is emptied here, so an empty memo never inherits
        // the previous record's bytes.
        memo_.Data().clear();
        MemoFile* source = from_.MemoStore();
        if (source && from_.ReadFieldValue(from_.FieldDefinitions().FieldAt(position), FieldType::ftInteger, &block, image) &&
            block > 0)
            source->LoadMemo(block, memo_);
        // A missing source memo store, an unreadable pointer or a block of 0 or less all land here
        // as an empty memo.
        if (memo_.Data().empty()) {
            // No memo: a blank pointer (zero in the binary form), never block 0 spelt out.
            to_.WriteFieldValue(position, FieldType::ftInteger, record_.data(), nullptr);
            return;
        }
        if (!recoder_.Same() && IsText(field)) {
            const std::string text(memo_.Data().begin(), memo_.Data().end());
            const std::string converted = recoder_.Recode(text, field.FieldName());
            memo_.Data().assign(converted.begin(), converted.end());
        }
        MemoFile* target = to_.MemoStore();
        // The source had memo data but the target has no memo file to take it.
        if (!target) throw DbfWriteError(msg::kWriteError);
        int32_t first = 0;
        target->SaveMemo(first, 0, memo_);
        // The failure flag is cleared before raising, and a block number of 0 or less counts as a
        // failed write.
        if (target->WriteFailed() || first <= 0) {
            target->ClearWriteFailure();
            throw DbfWriteError(msg::kWriteError);
        }
        to_.WriteFieldValue(position, FieldType::ftInteger, record_.data(), &first);
    }

    void RecodeText(int position, const DbfFieldDef& field)
    {
        // Read and written as text: a V field's length mark follows its value.
        text_.assign(static_cast<size_t>(field.Size()) + 1, 0);
        // Reads from the copy, which already holds the source bytes; a value that cannot be read
        // is left as copied.
        if (!to_.ReadFieldValue(field, FieldType::ftString, text_.data(), record_.data())) return;
        const std::string converted = recoder_.Recode(text_.c_str(), field.FieldName());
        // The limit is in bytes after conversion: a 10-byte field whose text becomes 12 bytes in
        // the target's code page is refused.
        if (converted.size() > static_cast<size_t>(field.Size()))
            throw DatabaseError(msg::kTooLongAfterConversion, field.FieldName().c_str(), to_.EffectiveCodePage(),
                                       static_cast<int>(converted.size()));
        to_.WriteFieldValue(position, FieldType::ftString, record_.data(), converted.c_str());
    }

    DbfFile& from_;
    DbfFile& to_;
    TextRecoder recoder_;
    std::vector<uint8_t> record_;
    std::string text_;
    MemoryStream memo_;
};

}  // namespace

int CopyStoredRecords(DbfDataset& source, DbfDataset& target, const RecordCopyOptions& options)
{
    DbfFile* from = source.TableFile();
    DbfFile* to = target.TableFile();
    if (!from || !to) throw DbfError(msg::kInvalidDbfFile);
    RefuseCopyOntoItself(from->PathName(), to->PathName());
    StoredRecordCopier copier(*from, *to);
    source.First();
    const int present = from->CountRecords();
    std::optional<ControlsOff> sourceOff;
    // Only the source's display updates are turned off, because records reach the target file
    // directly, not through the target dataset.
    if (options.controlsOff) sourceOff.emplace(source);
    int copied = 0;
    while (!source.Eof() && copied < present) {
        const uint8_t* image = source.ActiveRecordData();
        // A record with no image ends the copy early, and the count so far is returned.
        if (!image) break;
        to->AppendStoredRecord(copier.Copy(image));
        ++copied;
        if (options.progress) options.progress(copied);
        source.Next();
    }
    return copied;
}

}  // namespace dbf
