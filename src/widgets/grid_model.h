// The table model behind the data-aware grid. It knows the dataset only
// through a data link and shows the link's window of record buffers, one row
// a buffer, so it never reads more records than the grid shows. It reads a
// row without moving the dataset: it makes the row's buffer the active one
// for a moment (DataLink::SetActiveRecord) and reads the fields. The texts of
// a row are read once and kept until the dataset says that the row changed;
// they cross from the ANSI code page to Unicode here. Edits go to the active
// record's fields; the dataset goes into edit or insert state on the first
// one and posts when it leaves the record.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace dbf {
class DataSet;
class DataSource;
class Field;
}  // namespace dbf

namespace dbfui {

class GridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    void SetDataSource(dbf::DataSource* source);
    dbf::DataSource* DataSource() const;
    // The dataset while the link is active; null otherwise.
    dbf::DataSet* DataSet() const;
    bool ReadOnly() const;
    void SetReadOnly(bool value);

    // The rows the grid has room for: the dataset keeps as many record buffers.
    void SetVisibleRows(int rows);
    int VisibleRows() const;
    // The row of the dataset's active record; -1 when there are no rows.
    int ActiveRow() const;

    dbf::Field* ColumnField(int column) const;
    bool IsMemoColumn(int column) const;
    // The column's width in characters: the field's display width (memo
    // columns get room for the start of their text).
    int ColumnChars(int column) const;
    // Whether the active record's value in the column can be changed now.
    bool CanEdit(int column) const;

    // Puts the dataset into edit state (insert state when it is empty), as
    // the data source's AutoEdit allows; returns whether it is editing.
    // Errors (a record another program holds locked) reach the caller.
    bool Edit();
    // The whole memo text of the active record in the column (LF line breaks).
    QString MemoText(int column) const;
    // Writes a memo text into the active record, starting an edit first. An
    // error is shown; returns whether the value was written.
    bool SetMemoText(int column, const QString& text);
    // Whether the last value written through setData failed (its error shown).
    bool LastWriteFailed() const { return lastWriteFailed_; }
    // Whether the model is following a change of the dataset (its rows and
    // the view's current cell may change meanwhile).
    bool Notifying() const { return notifying_ > 0; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The grid's part in the editing cycle: the dataset is about to post, so
    // the open cell editor writes its value (and may raise to stop the post);
    // the dataset left edit state, so an open editor goes without writing.
    std::function<void()> CommitEditor;
    std::function<void()> DiscardEditor;

signals:
    // The active record moved or the rows were read again.
    void PositionChanged();
    // The columns were made anew (the dataset opened, closed or changed its fields).
    void ColumnsReset();

private:
    class Link;
    struct Column {
        dbf::Field* field = nullptr;
        QString title;
        Qt::Alignment alignment;
        bool memo = false;
        int chars = 10;
    };
    struct Row {
        bool filled = false;
        QStringList texts;
    };

    // Notifications of the link.
    void ResetAll();
    void RowsChanged();
    void RowsScrolled(int distance);
    void ActiveRowChanged();
    void IndicatorChanged();

    void BuildColumns();
    // Makes the model's row count that of the link's window.
    void SyncRowCount();
    void InvalidateRows();
    const Row& ReadRow(int row) const;
    QString CellText(const Column& column) const;

    std::unique_ptr<Link> link_;
    std::vector<Column> columns_;
    mutable std::vector<Row> rows_;
    bool lastWriteFailed_ = false;
    int notifying_ = 0;
    int writing_ = 0;
};

}  // namespace dbfui
