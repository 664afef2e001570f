#include "dataset/record_copy.h"

#include "dataset/data_set.h"
#include "dataset/dbf_dataset.h"
#include "dataset/text_recoding.h"
#include "dataset/utf8_values.h"
#include "platform/error_messages.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "storage/dbf_file.h"

#include <optional>
#include <vector>

namespace dbf {

namespace {


void CheckFieldCounts(const DataSet& source, const DataSet& target)
{
    if (target.FieldCount() < source.FieldCount())
        throw DatabaseError(msg::kTooFewFields, target.FieldCount(), source.FieldCount());
}

void CheckNotOneTable(DataSet& source, DataSet& target)
{
    const auto* from = dynamic_cast<const DbfDataset*>(&source);
    const auto* to = dynamic_cast<const DbfDataset*>(&target);
    if (from && to && from->TableFile() && to->TableFile())
        RefuseCopyOntoItself(from->TableFile()->PathName(), to->TableFile()->PathName());
}

// A field read and written as the bytes its table holds while it lives.
class RawText {
public:
    explicit RawText(Field& field) : field_(field), was_(field.Transliterate()) { field_.SetTransliterate(false); }
    ~RawText() { field_.SetTransliterate(was_); }
    RawText(const RawText&) = delete;
    RawText& operator=(const RawText&) = delete;

private:
    Field& field_;
    bool was_;
};

// Text fields: strings and memos that hold text (their Transliterate is on
// by kind).
bool IsText(const Field& field)
{
    return field.DataType() == FieldType::ftString || field.DataType() == FieldType::ftFixedChar ||
           field.DataType() == FieldType::ftMemo;
}

// Text between two tables goes from one code page to the other directly:
// through the program's own code page it would lose every character that
// one lacks. None between datasets that are not both tables.
std::optional<TextRecoder> RecoderBetween(const DataSet& source, const DataSet& target)
{
    const auto* from = dynamic_cast<const DbfDataset*>(&source);
    const auto* to = dynamic_cast<const DbfDataset*>(&target);
    if (!from || !to || !from->TableFile() || !to->TableFile()) return std::nullopt;
    TextRecoder recoder(from->TableFile()->EffectiveCodePage(), to->TableFile()->EffectiveCodePage());
    if (!recoder.Usable() && !recoder.Same()) return std::nullopt;
    return recoder;
}

// Both fields read and written as their tables' bytes.
void CopyText(Field& in, Field& out, const TextRecoder& recoder)
{
    Variant value = in.AsVariant();
    if (!value.IsNull() && !recoder.Same()) value = Variant(recoder.Recode(value.AsString(), out.FieldName()));
    out.SetAsVariant(value);
}

// While it lives, the text fields of a dataset read and write their
// table's bytes (a memo's are converted when its record is posted).
class RawTextFields {
public:
    explicit RawTextFields(DataSet& dataSet) : dataSet_(dataSet)
    {
        for (int i = 0; i < dataSet_.FieldCount(); ++i) {
            Field& field = dataSet_.Fields()[i];
            if (!field.Transliterate()) continue;
            field.SetTransliterate(false);
            changed_.push_back(i);
        }
    }
    ~RawTextFields()
    {
        for (const int i : changed_)
            if (i < dataSet_.FieldCount()) dataSet_.Fields()[i].SetTransliterate(true);
    }
    RawTextFields(const RawTextFields&) = delete;
    RawTextFields& operator=(const RawTextFields&) = delete;

private:
    DataSet& dataSet_;
    std::vector<int> changed_;
};

}  // namespace

ControlsOff::ControlsOff(DataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }

ControlsOff::~ControlsOff() { dataSet_.EnableControls(); }

void RefuseCopyOntoItself(const std::string& sourcePath, const std::string& targetPath)
{
    if (SameFile(sourcePath, targetPath))
        throw DatabaseError(msg::kOntoItself, sourcePath.c_str(), targetPath.c_str());
}

void CopyFieldsByPosition(DataSet& source, DataSet& target)
{
    CheckFieldCounts(source, target);
    const std::optional<TextRecoder> recoder = RecoderBetween(source, target);
    for (int i = 0; i < source.FieldCount(); ++i) {
        Field& in = source.Fields()[i];
        Field& out = target.Fields()[i];
        // The target hands out its own next value on Post.
        if (out.DataType() == FieldType::ftAutoInc) continue;
        // Text fields (a memo's text is written when the record is posted,
        // through the field's own conversion) cross directly.
        if (recoder && !out.IsBlob() && in.Transliterate() && out.Transliterate()) {
            const RawText rawIn(in);
            const RawText rawOut(out);
            CopyText(in, out, *recoder);
            continue;
        }
        if (recoder && !in.Transliterate() && !out.Transliterate() && IsText(in) && IsText(out)) {
            CopyText(in, out, *recoder);
            continue;
        }
        // A memo between a UTF-8 table and another: the two datasets' texts
        // are in different code pages (UTF-8 passes as it is, other tables
        // give ANSI text) and are converted, never a character replaced.
        if (out.IsBlob() && IsText(in) && IsText(out) && in.Transliterate() && out.Transliterate() &&
            FieldTextCodePage(source) != FieldTextCodePage(target)) {
            Variant value = in.AsVariant();
            if (!value.IsNull())
                value = Variant(TextRecoder(FieldTextCodePage(source), FieldTextCodePage(target))
                                    .Recode(value.AsString(), out.FieldName()));
            out.SetAsVariant(value);
            continue;
        }
        out.SetAsVariant(in.AsVariant());
    }
}

int AppendAllRecords(DataSet& source, DataSet& target, const RecordCopyOptions& options)
{
    CheckFieldCounts(source, target);
    CheckNotOneTable(source, target);
    source.First();
    // Records added to the source meanwhile (by another program) are not
    // part of this copy: no more records than the table held are copied.
    auto* table = dynamic_cast<DbfDataset*>(&source);
    const int present = table && table->TableFile() ? table->TableFile()->CountRecords() : source.RecordCount();
    // Off: the source, then the target; back on in the same order.
    std::optional<ControlsOff> targetOff;
    std::optional<ControlsOff> sourceOff;
    if (options.controlsOff) {
        sourceOff.emplace(source);
        targetOff.emplace(target);
    }
    // Between two tables, text crosses from code page to code page for the
    // whole copy (memos included, which are converted as they are posted).
    std::optional<RawTextFields> sourceRaw;
    std::optional<RawTextFields> targetRaw;
    if (RecoderBetween(source, target)) {
        sourceRaw.emplace(source);
        targetRaw.emplace(target);
    }
    int copied = 0;
    while (!source.Eof() && copied < present) {
        if (options.insert) target.Insert();
        else target.Append();
        try {
            CopyFieldsByPosition(source, target);
            target.Post();
        } catch (...) {
            target.Cancel();
            throw;
        }
        ++copied;
        if (options.progress) options.progress(copied);
        source.Next();
    }
    return copied;
}

}  // namespace dbf
