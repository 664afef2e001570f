/*
 * Presents the rows of the dataset's record buffers as a Qt table model, one column per visible
 * field. A private data link turns dataset notifications into model changes: full resets for
 * activation and layout changes, row invalidation for data changes, rotation for scrolls, and a
 * single row for a record change. Display texts are cached per row and filled lazily by ReadRow,
 * which moves the link's active record to the row and back. Edits enter through setData, which
 * writes only changed values after Edit succeeds. The CommitEditor and DiscardEditor callbacks let
 * the link flush or drop an open editor.
 */
#include "widgets/grid_model.h"

#include "dataset/data_link.h"
#include "dataset/data_source.h"
#include "dataset/field.h"
#include "widgets/ansi_text.h"
#include "widgets/handlers.h"
#include "widgets/modal.h"

#include <algorithm>
#include <cstdlib>

namespace dbfui {

namespace {

// Characters of a memo's text a cell shows, and the room a memo column gets.
constexpr int kMemoPreviewChars = 120;
// Lower bound on a memo column's width in characters; BuildColumns takes the larger of this and
// the field's DisplayWidth.
constexpr int kMemoColumnChars = 30;

// The indicator column: the active record, browsed, edited or inserted.
const QString kBrowseMark = QStringLiteral("\u25B6");
const QString kEditMark = QStringLiteral("\u270E");
const QString kInsertMark = QStringLiteral("*");

bool IsMemo(const dbf::Field& field)
{
    return field.DataType() == dbf::FieldType::ftMemo || field.DataType() == dbf::FieldType::ftFmtMemo;
}

// The start of a memo on one line: line breaks and runs of blanks become one blank.
QString MemoPreview(const QString& text)
{
    // Only four times the preview length is simplified, so a huge memo is not processed whole; the
    // extra room absorbs blanks that simplifying collapses. A longer result is cut to 120
    // characters plus an ellipsis, 121 in all.
    QString line = text.left(kMemoPreviewChars * 4).simplified();
    if (line.size() > kMemoPreviewChars) {
        line.truncate(kMemoPreviewChars);
        line += QChar(0x2026);
    }
    return line;
}

Qt::Alignment ColumnAlignment(const dbf::Field& field)
{
    // Any alignment other than right or centre is shown left-aligned.
    switch (field.Alignment()) {
    case dbf::Alignment::taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case dbf::Alignment::taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Marks the time the model spends following the dataset.
class NotifyingScope {
public:
    // The counter goes up on entry and down on exit, even when an exception leaves the scope. The
    // same class also serves as the re-entry guard writing_ in setData.
    explicit NotifyingScope(int& depth) : depth_(depth) { ++depth_; }
    ~NotifyingScope() { --depth_; }
    NotifyingScope(const NotifyingScope&) = delete;
    NotifyingScope& operator=(const NotifyingScope&) = delete;

private:
    int& depth_;
};

}  // namespace

// The model's data link: every notification of the dataset becomes a change
// of the model.
class GridModel::Link : public dbf::DataLink {
public:
    explicit Link(GridModel& model) : model_(model) {}

protected:
    // Activation and layout changes rebuild the columns as well as the rows, through a full model
    // reset.
    void ActiveChanged() override
    {
        NotifyingScope scope(model_.notifying_);
        model_.ResetAll();
    }
    void LayoutChanged() override
    {
        NotifyingScope scope(model_.notifying_);
        model_.ResetAll();
    }
    void DataSetChanged() override
    {
        NotifyingScope scope(model_.notifying_);
        model_.RowsChanged();
    }
    void DataSetScrolled(int distance) override
    {
        NotifyingScope scope(model_.notifying_);
        model_.RowsScrolled(distance);
    }
    void RecordChanged(dbf::Field*) override
    {
        NotifyingScope scope(model_.notifying_);
        model_.ActiveRowChanged();
    }
    void EditingChanged() override
    {
        NotifyingScope scope(model_.notifying_);
        // When the link stops editing, an open editor is dropped before the indicator column is
        // repainted.
        if (!Editing() && model_.DiscardEditor) model_.DiscardEditor();
        model_.IndicatorChanged();
    }
    void UpdateData() override
    {
        // The link asks for pending values; the open editor's text, if there is one, goes into its
        // field through the callback.
        if (model_.CommitEditor) model_.CommitEditor();
    }

private:
    GridModel& model_;
};

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent), link_(std::make_unique<Link>(*this)) {}

GridModel::~GridModel()
{
    // The link goes first, without telling this half-destroyed model anything.
    CommitEditor = nullptr;
    DiscardEditor = nullptr;
    link_.reset();
}

void GridModel::SetDataSource(dbf::DataSource* source)
{
    // The scope also covers notifications raised while the link changes its source; the reset then
    // rebuilds columns and rows even if none came.
    NotifyingScope scope(notifying_);
    link_->SetDataSource(source);
    ResetAll();
}

dbf::DataSource* GridModel::DataSource() const { return link_->DataSource(); }

dbf::DataSet* GridModel::DataSet() const { return link_->Active() ? link_->DataSet() : nullptr; }

bool GridModel::ReadOnly() const { return link_->ReadOnly(); }

void GridModel::SetReadOnly(bool value) { link_->SetReadOnly(value); }

void GridModel::SetVisibleRows(int rows)
{
    // At least one buffer is kept; an unchanged count returns early without reading any row again.
    rows = std::max(rows, 1);
    if (rows == link_->BufferCount()) return;
    // The dataset reads or drops records to fill its new buffers and the
    // link's window may move: every row is read again.
    NotifyingScope scope(notifying_);
    link_->SetBufferCount(rows);
    RowsChanged();
}

int GridModel::VisibleRows() const { return link_->BufferCount(); }

int GridModel::ActiveRow() const
{
    // Rows are the link's buffer window, so the active record's index in the window is the model
    // row; -1 means no row is current.
    if (!link_->Active() || link_->RecordCount() == 0) return -1;
    return link_->ActiveRecord();
}

dbf::Field* GridModel::ColumnField(int column) const
{
    if (column < 0 || column >= static_cast<int>(columns_.size())) return nullptr;
    return columns_[static_cast<size_t>(column)].field;
}

bool GridModel::IsMemoColumn(int column) const
{
    return column >= 0 && column < static_cast<int>(columns_.size()) && columns_[static_cast<size_t>(column)].memo;
}

int GridModel::ColumnChars(int column) const
{
    if (column < 0 || column >= static_cast<int>(columns_.size())) return 0;
    return columns_[static_cast<size_t>(column)].chars;
}

bool GridModel::CanEdit(int column) const
{
    const dbf::Field* field = ColumnField(column);
    const dbf::DataSet* dataSet = DataSet();
    // Editing needs a field, an active dataset, a link that is not read-only, display updates on
    // and a modifiable field.
    if (!field || !dataSet || link_->ReadOnly() || dataSet->ControlsDisabled()) return false;
    if (!field->CanModify()) return false;
    // Outside edit state, a cell is editable only if the source's AutoEdit lets typing start the
    // edit.
    return link_->Editing() || (link_->DataSource() && link_->DataSource()->AutoEdit());
}

bool GridModel::Edit() { return link_->Edit(); }

QString GridModel::MemoText(int column) const
{
    const dbf::Field* field = ColumnField(column);
    if (!field || !DataSet() || ActiveRow() < 0 || field->IsNull()) return {};
    // A null memo reads as empty; otherwise the stored line breaks and field encoding are
    // converted for display.
    return FromStoredLineBreaks(FromFieldText(*field, field->AsString()));
}

bool GridModel::SetMemoText(int column, const QString& text)
{
    const int row = ActiveRow();
    if (row < 0) return false;
    // A memo is written through setData on the active row, with its unchanged-value check and
    // error box.
    return setData(index(row, column), text, Qt::EditRole);
}

// --- the Qt model ---

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    // An index outside the current rows or columns yields no data.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const Column& column = columns_[static_cast<size_t>(index.column())];
    switch (role) {
    // value() gives an empty string for a column the cached row lacks.
    case Qt::DisplayRole: return ReadRow(index.row()).texts.value(index.column());
    case Qt::EditRole: {
        // Editors open on the active record only.
        const dbf::DataSet* dataSet = DataSet();
        // Fields read the active record's buffer, so only the active row gets an edit value.
        if (!dataSet || dataSet->ControlsDisabled() || index.row() != ActiveRow()) return {};
        try {
            if (column.memo) return MemoText(index.column());
            return FromFieldText(*column.field, column.field->Text());
        } catch (...) {
            return {};
        }
    }
    case Qt::TextAlignmentRole: return QVariant::fromValue(column.alignment);
    default: return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount()) return {};
        if (role == Qt::DisplayRole) return columns_[static_cast<size_t>(section)].title;
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        return {};
    }
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (role != Qt::DisplayRole) return {};
    // The vertical header is the indicator column: only the active row gets a mark, chosen from
    // the dataset's state.
    if (section != ActiveRow()) return QString();
    const dbf::DataSet* dataSet = DataSet();
    if (!dataSet) return QString();
    switch (dataSet->State()) {
    case dbf::DataSetState::dsEdit: return kEditMark;
    case dbf::DataSetState::dsInsert: return kInsertMark;
    default: return kBrowseMark;
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The editable flag is worked out on each call, so it follows changes to read-only and to edit
    // state.
    if (CanEdit(index.column())) result |= Qt::ItemIsEditable;
    return result;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The error box of a refused value must not lead to the same value again.
    if (writing_) return false;
    // lastWriteFailed_ is cleared on every call and set only when the write threw.
    lastWriteFailed_ = false;
    if (!index.isValid() || role != Qt::EditRole || index.row() != ActiveRow()) return false;
    dbf::Field* field = ColumnField(index.column());
    if (!field) return false;
    const bool memo = IsMemoColumn(index.column());
    NotifyingScope writing(writing_);
    try {
        // A value the user did not change is not written: the record is
        // neither locked nor posted for it.
        const QString text = value.toString();
        const QString current = memo ? MemoText(index.column()) : FromFieldText(*field, field->Text());
        // Unchanged text counts as success without calling Edit.
        if (text == current) return true;
        // The dataset must enter edit state first; if Edit fails, nothing is written.
        if (!Edit()) return false;
        if (memo) field->SetAsString(ToFieldText(*field, ToStoredLineBreaks(text)));
        else field->SetText(ToFieldText(*field, text));
    } catch (...) {
        lastWriteFailed_ = true;
        ShowCurrentException();
        return false;
    }
    // The active row's cache is dropped so the written value is read back as the field now shows
    // it.
    ActiveRowChanged();
    return true;
}

// --- notifications ---

void GridModel::BuildColumns()
{
    // Columns hold raw pointers to the dataset's fields, valid until the next rebuild; only
    // visible fields get a column, in field order.
    columns_.clear();
    dbf::DataSet* dataSet = DataSet();
    if (!dataSet) return;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        dbf::Field& field = dataSet->Fields()[i];
        if (!field.Visible()) continue;
        Column column;
        column.field = &field;
        column.title = FromAnsi(field.DisplayLabel());
        column.alignment = ColumnAlignment(field);
        column.memo = IsMemo(field);
        column.chars = column.memo ? std::max(field.DisplayWidth(), kMemoColumnChars) : field.DisplayWidth();
        columns_.push_back(column);
    }
}

void GridModel::ResetAll()
{
    beginResetModel();
    BuildColumns();
    // One row per record in the link's window, and none when inactive or when no field is visible.
    rows_.assign(static_cast<size_t>(link_->Active() ? link_->RecordCount() : 0), Row());
    if (columns_.empty()) rows_.clear();
    endResetModel();
    // The grid signals go out after endResetModel, when views already see the new columns and
    // rows.
    emit ColumnsReset();
    emit PositionChanged();
}

void GridModel::SyncRowCount()
{
    // Rows follow the link's record count, but only while there are columns to show.
    const int wanted = link_->Active() && !columns_.empty() ? link_->RecordCount() : 0;
    const int have = rowCount();
    if (wanted > have) {
        // Rows are added or removed only at the end, and cached rows keep their state.
        beginInsertRows(QModelIndex(), have, wanted - 1);
        rows_.resize(static_cast<size_t>(wanted));
        endInsertRows();
    } else if (wanted < have) {
        beginRemoveRows(QModelIndex(), wanted, have - 1);
        rows_.resize(static_cast<size_t>(wanted));
        endRemoveRows();
    }
}

void GridModel::InvalidateRows()
{
    for (Row& row : rows_) row.filled = false;
}

void GridModel::RowsChanged()
{
    InvalidateRows();
    SyncRowCount();
    // Every cell is announced as changed; the views reread them and ReadRow refills the
    // invalidated cache.
    if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    emit PositionChanged();
}

void GridModel::RowsScrolled(int distance)
{
    // The window moved `distance` records: the row that was at r + distance
    // is now at r; only the rows that came into view are read.
    const int count = rowCount();
    if (distance != 0 && count > 0) {
        // Example: with 10 rows and distance 3, rows rotate left by 3, the row that was at 3 is
        // now at 0, and rows 7 to 9 are marked unfilled; with distance -2 they rotate right by 2
        // and rows 0 and 1 are marked. A move of at least the row count invalidates all rows.
        if (std::abs(distance) >= count) {
            InvalidateRows();
        } else if (distance > 0) {
            std::rotate(rows_.begin(), rows_.begin() + distance, rows_.end());
            for (int r = count - distance; r < count; ++r) rows_[static_cast<size_t>(r)].filled = false;
        } else {
            std::rotate(rows_.begin(), rows_.end() + distance, rows_.end());
            for (int r = 0; r < -distance; ++r) rows_[static_cast<size_t>(r)].filled = false;
        }
    }
    SyncRowCount();
    // The whole range is announced even after a rotation, because every row now stands at a new
    // place.
    if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    emit PositionChanged();
}

void GridModel::ActiveRowChanged()
{
    const int row = ActiveRow();
    // An active record outside the rows means the window changed, so all rows are refreshed.
    if (row < 0 || row >= rowCount()) {
        RowsChanged();
        return;
    }
    rows_[static_cast<size_t>(row)].filled = false;
    if (columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    // The header row is repainted too, because the indicator mark depends on the state.
    emit headerDataChanged(Qt::Vertical, row, row);
}

void GridModel::IndicatorChanged()
{
    // The whole vertical header is repainted, since the mark sits on the active row and changes
    // with the state.
    if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

// --- reading rows ---

QString GridModel::CellText(const Column& column) const
{
    const dbf::Field& field = *column.field;
    // A memo shows its one-line preview, or nothing when null; other fields show their
    // DisplayText.
    if (column.memo) return field.IsNull() ? QString() : MemoPreview(FromFieldText(field, field.AsString()));
    return FromFieldText(field, field.DisplayText());
}

const GridModel::Row& GridModel::ReadRow(int row) const
{
    // ReadRow is const but fills the cache, so rows_ must be mutable.
    Row& cached = rows_[static_cast<size_t>(row)];
    if (cached.filled) return cached;
    dbf::DataSet* dataSet = DataSet();
    // While display updates are off the buffers move without a word to the
    // link: nothing is read until they are back on.
    if (!dataSet || dataSet->ControlsDisabled() || row >= link_->RecordCount()) {
        while (cached.texts.size() < columnCount()) cached.texts.append(QString());
        return cached;
    }
    cached.texts.clear();
    const int saved = link_->ActiveRecord();
    // The link's active record moves to the row so the fields return that buffer's values; it is
    // restored after the loop.
    link_->SetActiveRecord(row);
    for (const Column& column : columns_) {
        try {
            cached.texts.append(CellText(column));
        } catch (const std::exception& e) {
            // A value that cannot be read (a damaged memo) shows its error.
            cached.texts.append(QStringLiteral("[%1]").arg(ErrorText(e)));
        }
    }
    link_->SetActiveRecord(saved);
    // Later calls reuse the texts until a notification marks the row unfilled.
    cached.filled = true;
    return cached;
}

}  // namespace dbfui
