/*
 * Implements the base column. A field binds to its owning DataSet and checks the dataset's state
 * before passing raw reads and writes to it. Every typed conversion throws an access error here;
 * subclasses override the conversions for the types they support. GetData and SetData are the only
 * path to the record, and IsNull, Clear and the typed setters in subclasses all go through them.
 */
#include "dataset/field.h"

#include "dataset/data_set.h"
#include "dataset/db_errors.h"

namespace dbf {

namespace {


// These are the states in which a non-calculated field may be written: editing, inserting, and the
// key, filter and new-value buffers.
bool WritesDataFields(DataSetState state)
{
    switch (state) {
    case DataSetState::dsEdit:
    case DataSetState::dsInsert:
    case DataSetState::dsSetKey:
    case DataSetState::dsFilter:
    case DataSetState::dsNewValue: return true;
    default: return false;
    }
}

}  // namespace

Field::Field(std::string name, FieldType dataType, int32_t size)
    : fieldName_(std::move(name)), dataType_(dataType), size_(size)
{
}

Field::~Field() = default;

void Field::SetFieldName(std::string name)
{
    // Renaming, retyping and resizing require the dataset to be closed; a field that is not bound
    // to a dataset can change freely.
    if (dataSet_) dataSet_->CheckInactive();
    fieldName_ = std::move(name);
}

void Field::SetFieldKind(FieldKind kind)
{
    if (dataSet_) dataSet_->CheckInactive();
    kind_ = kind;
}

void Field::SetSize(int32_t size)
{
    if (dataSet_) dataSet_->CheckInactive();
    size_ = size;
}

// Returns -1 when the field is not bound to a dataset; otherwise it searches the dataset's field
// list from the start.
int Field::Index() const { return dataSet_ ? dataSet_->Fields().IndexOf(this) : -1; }

bool Field::CanModify() const
{
    if (readOnly_ || !dataSet_ || !dataSet_->Active()) return false;
    // A calculated field is writable whenever its dataset is open, even when the dataset itself
    // cannot be modified.
    return Calculated() || dataSet_->CanModify();
}

bool Field::GetData(void* buffer) const
{
    if (!dataSet_) throw DatabaseError(dbmsg::kNoDataSet, fieldName_.c_str());
    dataSet_->CheckActive();
    // GetFieldData takes a non-const Field, hence the cast; a null buffer only reports whether a
    // value exists.
    return dataSet_->GetFieldData(const_cast<Field&>(*this), buffer);
}

void Field::SetData(const void* buffer)
{
    if (!dataSet_) throw DatabaseError(dbmsg::kNoDataSet, fieldName_.c_str());
    dataSet_->CheckActive();
    const DataSetState state = dataSet_->State();
    // Calculated and lookup fields can be written only while the dataset computes them, in
    // dsCalcFields or dsInternalCalc.
    if (Calculated()) {
        if (state != DataSetState::dsCalcFields && state != DataSetState::dsInternalCalc)
            DatabaseErrorIn(dataSet_, dbmsg::kFieldReadOnly, DisplayName().c_str());
    } else {
        if (!WritesDataFields(state)) DatabaseErrorIn(dataSet_, dbmsg::kNotEditing);
        // A read-only field still accepts values in dsSetKey and dsFilter, so keys and filters can
        // be set on it.
        if (readOnly_ && state != DataSetState::dsSetKey && state != DataSetState::dsFilter)
            DatabaseErrorIn(dataSet_, dbmsg::kFieldReadOnly, DisplayName().c_str());
    }
    dataSet_->SetFieldData(*this, buffer);
}

bool Field::GetDataBeyondRange(double& value) const
{
    if (!dataSet_) throw DatabaseError(dbmsg::kNoDataSet, fieldName_.c_str());
    dataSet_->CheckActive();
    return dataSet_->GetFieldDataBeyondRange(const_cast<Field&>(*this), value);
}

bool Field::IsNull() const { return !GetData(nullptr); }

void Field::Clear() { SetData(nullptr); }

void Field::AccessError(const char* typeName) const
{
    DatabaseErrorIn(dataSet_, dbmsg::kFieldAccessError, DisplayName().c_str(), typeName);
}

void Field::RangeError(const std::string& value, const std::string& min, const std::string& max) const
{
    DatabaseErrorIn(dataSet_, dbmsg::kFieldRangeError, value.c_str(), DisplayName().c_str(), min.c_str(),
                                     max.c_str());
}

// Each conversion a subclass does not override fails with kFieldAccessError naming the requested
// type; AccessError never returns, so no return value is needed.
std::string Field::AsString() const { AccessError("String"); }
void Field::SetAsString(const std::string&) { AccessError("String"); }
int32_t Field::AsInteger() const { AccessError("Integer"); }
void Field::SetAsInteger(int32_t) { AccessError("Integer"); }
int64_t Field::AsLargeInt() const { AccessError("LargeInt"); }
void Field::SetAsLargeInt(int64_t) { AccessError("LargeInt"); }
double Field::AsFloat() const { AccessError("Float"); }
void Field::SetAsFloat(double) { AccessError("Float"); }
Currency Field::AsCurrency() const { AccessError("Currency"); }
void Field::SetAsCurrency(dbf::Currency) { AccessError("Currency"); }
DateTime Field::AsDateTime() const { AccessError("DateTime"); }
void Field::SetAsDateTime(DateTime) { AccessError("DateTime"); }
bool Field::AsBoolean() const { AccessError("Boolean"); }
void Field::SetAsBoolean(bool) { AccessError("Boolean"); }
Variant Field::AsVariant() const { AccessError("Variant"); }
void Field::SetAsVariant(const Variant&) { AccessError("Variant"); }

}  // namespace dbf
