/*
 * Blob values are read and written whole through streams the owning dataset creates. A read sizes
 * a buffer from the stream and fills it from offset 0. A write opens a write stream and writes the
 * whole string, and Clear opens one and writes nothing. A field with no dataset falls back on the
 * base Field text handling.
 */
#include "dataset/blob_fields.h"

#include "dataset/data_set.h"
#include "platform/ascii.h"
#include "platform/error_messages.h"
#include "platform/exception.h"

namespace dbf {

namespace {

const char* BlobTypeName(FieldType type)
{
    switch (type) {
    case FieldType::ftMemo: return "Memo";
    case FieldType::ftFmtMemo: return "FmtMemo";
    case FieldType::ftGraphic: return "Graphic";
    case FieldType::ftParadoxOle: return "ParadoxOle";
    case FieldType::ftDBaseOle: return "DBaseOle";
    case FieldType::ftTypedBinary: return "TypedBinary";
    default: return "Blob";
    }
}

std::string ReadAll(Stream& stream)
{
    // The buffer is cut back to what ReadAt returned; a negative count is a failed read.
    std::string value(static_cast<size_t>(stream.Size()), '\0');
    const int64_t got = stream.ReadAt(0, value.data(), static_cast<int64_t>(value.size()));
    if (got < 0) throw StreamError(msg::kStreamRead);
    value.resize(static_cast<size_t>(got));
    return value;
}

}  // namespace

bool BlobField::IsNull() const
{
    // A value written in this edit decides, but only for the record being edited.
    if (!modified_ || !DataSet()->IsEditingActiveRecord()) return !GetData(nullptr);
    // An empty value written in this edit reads as null, so a cleared memo is null before it is
    // posted.
    return DataSet()->CreateBlobStream(const_cast<BlobField&>(*this), BlobStreamMode::bmRead)->Size() == 0;
}

void BlobField::Clear() { DataSet()->CreateBlobStream(*this, BlobStreamMode::bmWrite); }

std::string BlobField::AsString() const
{
    if (!DataSet()) return Field::AsString();
    return ReadAll(*DataSet()->CreateBlobStream(const_cast<BlobField&>(*this), BlobStreamMode::bmRead));
}

void BlobField::SetAsString(const std::string& value)
{
    if (!DataSet()) return Field::SetAsString(value);
    auto stream = DataSet()->CreateBlobStream(*this, BlobStreamMode::bmWrite);
    stream->Write(value.data(), static_cast<int64_t>(value.size()));
}

Variant BlobField::AsVariant() const
{
    if (IsNull()) return {};
    std::string value = AsString();
    // An empty value gives null too, just as a null one does.
    if (value.empty()) return {};
    // Memo kinds give text; every other blob kind gives bytes.
    if (DataType() == FieldType::ftMemo || DataType() == FieldType::ftFmtMemo) return Variant(std::move(value));
    return Variant(dbf::Bytes(value.begin(), value.end()));
}

void BlobField::SetAsVariant(const Variant& value)
{
    if (value.IsNull()) {
        Clear();
    } else if (const auto* bytes = value.Get<dbf::Bytes>()) {
        SetAsString(std::string(bytes->begin(), bytes->end()));
    } else {
        SetAsString(value.AsString());
    }
}

std::string BlobField::GetText(bool) const
{
    const std::string name = BlobTypeName(DataType());
    return "(" + (IsNull() ? name : AsciiUpperText(name)) + ")";
}

}  // namespace dbf
