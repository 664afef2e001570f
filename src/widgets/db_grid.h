// DBGrid: the data-aware grid. A QTableView shows the rows of a GridModel
// (the dataset's record buffers seen through a data link: as many rows as
// fit) and a scroll bar beside it stands for the whole table, placed by the
// active record's RecNo within RecordCount. Moving in the grid moves the
// dataset: the arrow and page keys, the wheel, the scroll bar and clicks on
// another row; the current cell follows the dataset's active record whoever
// moves it. Editing a cell puts the dataset into edit state (insert state on
// an empty table; Down on the last record and Insert append or insert a
// record); the record is posted when the grid leaves the row. A memo cell
// shows the start of its text and opens the whole text in the memo window.
#pragma once

#include <QFrame>

#include <functional>

class QScrollBar;
class QTableView;

namespace dbf {
class DataSet;
class DataSource;
class Field;
}  // namespace dbf

namespace dbfui {

class GridModel;

class DBGrid : public QFrame {
    Q_OBJECT

public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void SetDataSource(dbf::DataSource* source);
    dbf::DataSource* DataSource() const;
    bool ReadOnly() const;
    void SetReadOnly(bool value);
    void SetTitleFont(const QFont& font);

    // The field columns the grid shows.
    int FieldCount() const;
    // The field column of the current cell; -1 when the grid shows no columns.
    int SelectedIndex() const;
    void SetSelectedIndex(int column);

    // Opens the memo window on the active record's value in the column.
    void OpenMemo(int column);

    QTableView* View() const;
    QScrollBar* VerticalBar() const { return bar_; }
    GridModel* Model() const { return model_; }

private:
    class TableView;
    class Delegate;
    friend class TableView;

    // Runs a move or edit of the dataset: an error is shown, and the current
    // cell follows the dataset wherever it stands afterwards.
    bool Navigate(const std::function<void(dbf::DataSet&)>& operation);
    bool MoveToRow(int row);
    // Up: the prior record, or back from a new record left empty.
    void MoveUp();
    // Down: the next record, or a new one after the last.
    void MoveDown();
    void DeleteRecord();
    bool StartEditing();
    void SyncCurrent();
    void UpdateScrollBar();
    void ScrollBarAction(int action);
    void ResetColumns();
    void UpdateVisibleRows();
    void CommitEditor();
    void DiscardEditor();

    GridModel* model_;
    TableView* view_;
    Delegate* delegate_;
    QScrollBar* bar_;
    int selectedColumn_ = 0;
    bool syncing_ = false;
    bool barUpdating_ = false;
    int wheelRemainder_ = 0;
};

}  // namespace dbfui
