#include "widgets/db_grid.h"

#include "dataset/data_set.h"
#include "dataset/data_source.h"
#include "dataset/db_errors.h"
#include "dataset/field.h"
#include "widgets/ansi_text.h"
#include "widgets/grid_model.h"
#include "widgets/handlers.h"
#include "widgets/memo_dialog.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>

namespace dbfui {

namespace {

// The widest a column starts out, in characters (the user can widen it).
constexpr int kMaxColumnChars = 40;

bool IsEditing(const dbf::DataSet& dataSet)
{
    return dataSet.State() == dbf::DataSetState::dsEdit || dataSet.State() == dbf::DataSetState::dsInsert;
}

}  // namespace

// The cell editors' delegate: it remembers the open editor, so that the
// dataset's post can take its value.
class DBGrid::Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor_ = editor;
        index_ = index;
        return editor;
    }
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        if (editor_ == editor) editor_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    QWidget* Editor() const { return editor_; }
    QModelIndex EditorIndex() const { return index_; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The editor keeps its text when the focus goes elsewhere (a message
        // box, a button, the other grid): the dataset takes it when it posts
        // (UpdateData), so a refused value is reported once, by what tried
        // to post, and nothing typed is dropped or handed over half-way.
        if (event->type() == QEvent::FocusOut) return false;
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    mutable QPointer<QWidget> editor_;
    mutable QPersistentModelIndex index_;
};

// The table part of the grid: every way of moving to another row goes
// through the dataset.
class DBGrid::TableView : public QTableView {
public:
    TableView(DBGrid& grid, QWidget* parent) : QTableView(parent), grid_(grid) {}

    void CloseEditorWithoutCommit(QWidget* editor)
    {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        GridModel& model = *grid_.model_;
        // Qt asks for a first current cell (on focus, for example): the
        // active record's, without moving anything.
        if (!currentIndex().isValid()) return model.ActiveRow() < 0 ? QModelIndex() : model.index(model.ActiveRow(), 0);
        const int lastColumn = model.columnCount() - 1;
        int column = std::clamp(currentIndex().isValid() ? currentIndex().column() : 0, 0, std::max(lastColumn, 0));
        const int page = model.VisibleRows();
        switch (action) {
        case MoveUp: grid_.MoveUp(); break;
        case MoveDown: grid_.MoveDown(); break;
        case MovePageUp: grid_.Navigate([page](dbf::DataSet& d) { d.MoveBy(-page); }); break;
        case MovePageDown: grid_.Navigate([page](dbf::DataSet& d) { d.MoveBy(page); }); break;
        case MoveHome:
            if (modifiers & Qt::ControlModifier) grid_.Navigate([](dbf::DataSet& d) { d.First(); });
            else column = 0;
            break;
        case MoveEnd:
            if (modifiers & Qt::ControlModifier) grid_.Navigate([](dbf::DataSet& d) { d.Last(); });
            else column = std::max(lastColumn, 0);
            break;
        case MoveLeft: column = std::max(column - 1, 0); break;
        case MoveRight: column = std::min(column + 1, std::max(lastColumn, 0)); break;
        case MoveNext:
            if (column < lastColumn) {
                ++column;
            } else {
                grid_.MoveDown();
                column = 0;
            }
            break;
        case MovePrevious:
            if (column > 0) {
                --column;
            } else {
                grid_.Navigate([](dbf::DataSet& d) { d.MoveBy(-1); });
                column = std::max(lastColumn, 0);
            }
            break;
        }
        const int row = model.ActiveRow();
        return row < 0 ? QModelIndex() : model.index(row, column);
    }

    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        const bool wanted = trigger == AllEditTriggers || (editTriggers() & trigger);
        if (!index.isValid() || state() == EditingState || !wanted) return QTableView::edit(index, trigger, event);
        GridModel& model = *grid_.model_;
        if (index.row() != model.ActiveRow() && !grid_.MoveToRow(index.row())) return false;
        const QModelIndex active = model.index(model.ActiveRow(), index.column());
        if (model.IsMemoColumn(active.column())) {
            // Typing does not open the memo window; a double click, Enter or F2 does.
            if (trigger == AnyKeyPressed) return false;
            grid_.OpenMemo(index.column());
            return true;
        }
        if (!(model.flags(active) & Qt::ItemIsEditable)) return false;
        if (!grid_.StartEditing()) return false;
        return QTableView::edit(active, trigger, event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        switch (event->key()) {
        case Qt::Key_Insert:
            if (modifiers == Qt::NoModifier) {
                if (grid_.model_->CanEdit(std::max(currentIndex().column(), 0)))
                    grid_.Navigate([](dbf::DataSet& d) { d.Insert(); });
                event->accept();
                return;
            }
            break;
        case Qt::Key_Delete:
            if (modifiers == Qt::ControlModifier) {
                grid_.DeleteRecord();
                event->accept();
                return;
            }
            break;
        case Qt::Key_Escape:
            if (const dbf::DataSet* d = grid_.model_->DataSet(); d && IsEditing(*d)) {
                grid_.Navigate([](dbf::DataSet& dataSet) { dataSet.Cancel(); });
                event->accept();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (state() != EditingState && currentIndex().isValid()) {
                edit(currentIndex(), EditKeyPressed, event);
                event->accept();
                return;
            }
            break;
        default: break;
        }
        QTableView::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && index.row() != grid_.model_->ActiveRow() && !grid_.MoveToRow(index.row())) {
            // The dataset could not leave its record (a post failed): stay.
            event->accept();
            return;
        }
        QTableView::mousePressEvent(event);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        const int delta = event->angleDelta().y();
        if (delta == 0) {
            QTableView::wheelEvent(event);
            return;
        }
        // One notch moves the active record by the desktop's wheel lines.
        grid_.wheelRemainder_ += delta;
        const int notches = grid_.wheelRemainder_ / 120;
        grid_.wheelRemainder_ -= notches * 120;
        if (notches != 0) {
            const int distance = -notches * QApplication::wheelScrollLines();
            grid_.Navigate([distance](dbf::DataSet& d) { d.MoveBy(distance); });
        }
        event->accept();
    }

    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        QTableView::currentChanged(current, previous);
        // Changes the grid makes itself, or the model while it follows the dataset.
        if (grid_.syncing_ || grid_.model_->Notifying() || !current.isValid()) return;
        grid_.selectedColumn_ = current.column();
        // Moves the keys and the mouse make are handled above; this catches the rest.
        if (current.row() != grid_.model_->ActiveRow()) grid_.MoveToRow(current.row());
    }

    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        // A value the field refused (its error has been shown) stays in the
        // open editor to be put right; Escape gives it up.
        if (hint != QAbstractItemDelegate::RevertModelCache && grid_.model_->LastWriteFailed()) {
            editor->setFocus();
            return;
        }
        QTableView::closeEditor(editor, hint);
        // Escape in the cell editor: an edit that changed nothing is given
        // up, which frees the record for other programs.
        if (hint != QAbstractItemDelegate::RevertModelCache) return;
        const dbf::DataSet* d = grid_.model_->DataSet();
        if (d && IsEditing(*d) && !d->Modified()) grid_.Navigate([](dbf::DataSet& dataSet) { dataSet.Cancel(); });
    }

    void updateGeometries() override
    {
        QTableView::updateGeometries();
        grid_.UpdateVisibleRows();
    }

private:
    DBGrid& grid_;
};

DBGrid::DBGrid(QWidget* parent)
    : QFrame(parent), model_(new GridModel(this)), view_(new TableView(*this, this)), delegate_(new Delegate(this)),
      bar_(new QScrollBar(Qt::Vertical, this))
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
    layout->setSpacing(0);
    layout->addWidget(view_);
    layout->addWidget(bar_);

    view_->setObjectName(QStringLiteral("GridView"));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setModel(model_);
    view_->setItemDelegate(delegate_);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectItems);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    // Every row the grid shows fits: the scroll bar beside the view stands
    // for the table.
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setWordWrap(false);
    QHeaderView* rows = view_->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    rows->setSectionsClickable(false);
    rows->setFixedWidth(view_->fontMetrics().height() + 2);
    view_->horizontalHeader()->setSectionsMovable(false);
    view_->horizontalHeader()->setHighlightSections(false);
    setFocusProxy(view_);
    setFocusPolicy(Qt::StrongFocus);

    bar_->setObjectName(QStringLiteral("GridScrollBar"));
    bar_->setFocusPolicy(Qt::NoFocus);
    bar_->setRange(0, 0);
    bar_->setEnabled(false);
    connect(bar_, &QScrollBar::actionTriggered, this, [this](int action) { ScrollBarAction(action); });
    connect(bar_, &QScrollBar::sliderReleased, this, [this] { UpdateScrollBar(); });

    connect(model_, &GridModel::PositionChanged, this, [this] { SyncCurrent(); });
    connect(model_, &GridModel::ColumnsReset, this, [this] { ResetColumns(); });
    model_->CommitEditor = [this] { CommitEditor(); };
    model_->DiscardEditor = [this] { DiscardEditor(); };
}

DBGrid::~DBGrid()
{
    // The view goes first (it calls back into this grid), then the model
    // with its link; nothing tells the grid anything any more.
    model_->CommitEditor = nullptr;
    model_->DiscardEditor = nullptr;
    disconnect(model_, nullptr, this, nullptr);
    delete view_;
    view_ = nullptr;
    delete model_;
    model_ = nullptr;
}

void DBGrid::SetDataSource(dbf::DataSource* source) { model_->SetDataSource(source); }

dbf::DataSource* DBGrid::DataSource() const { return model_->DataSource(); }

bool DBGrid::ReadOnly() const { return model_->ReadOnly(); }

void DBGrid::SetReadOnly(bool value) { model_->SetReadOnly(value); }

void DBGrid::SetTitleFont(const QFont& font)
{
    view_->horizontalHeader()->setFont(font);
    ResetColumns();
}

int DBGrid::FieldCount() const { return model_->columnCount(); }

int DBGrid::SelectedIndex() const
{
    if (model_->columnCount() == 0) return -1;
    return std::clamp(selectedColumn_, 0, model_->columnCount() - 1);
}

void DBGrid::SetSelectedIndex(int column)
{
    if (column < 0 || column >= model_->columnCount()) return;
    selectedColumn_ = column;
    SyncCurrent();
}

QTableView* DBGrid::View() const { return view_; }

// --- moving ---

bool DBGrid::Navigate(const std::function<void(dbf::DataSet&)>& operation)
{
    dbf::DataSet* dataSet = model_->DataSet();
    if (!dataSet) return false;
    bool done = true;
    try {
        operation(*dataSet);
    } catch (...) {
        done = false;
        ShowCurrentException();
    }
    SyncCurrent();
    return done;
}

bool DBGrid::MoveToRow(int row)
{
    const int active = model_->ActiveRow();
    if (active < 0 || row == active) return true;
    return Navigate([distance = row - active](dbf::DataSet& d) { d.MoveBy(distance); });
}

// The open cell editor's text goes into the record first: what the user
// typed counts as typed before anything decides whether the record was
// touched.
static void TakeEditorText(dbf::DataSet& d)
{
    if (IsEditing(d)) d.UpdateRecord();
}

void DBGrid::MoveUp()
{
    Navigate([](dbf::DataSet& d) {
        TakeEditorText(d);
        // Up from a new record nobody has typed into gives it up and stays
        // on the record it was made from.
        if (d.State() == dbf::DataSetState::dsInsert && !d.Modified()) d.Cancel();
        else d.MoveBy(-1);
    });
}

void DBGrid::MoveDown()
{
    Navigate([this](dbf::DataSet& d) {
        TakeEditorText(d);
        // On a new record nobody has typed into there is nothing to go down to.
        if (d.State() == dbf::DataSetState::dsInsert && !d.Modified()) return;
        if (d.MoveBy(1) == 0 && d.Eof() && model_->CanEdit(std::max(SelectedIndex(), 0))) d.Append();
    });
}

void DBGrid::DeleteRecord()
{
    dbf::DataSet* dataSet = model_->DataSet();
    if (!dataSet || model_->ActiveRow() < 0 || ReadOnly() || !dataSet->CanModify()) return;
    if (!ConfirmBox(QStringLiteral("Delete record?"), this)) return;
    Navigate([](dbf::DataSet& d) { d.Delete(); });
}

// --- editing ---

bool DBGrid::StartEditing()
{
    dbf::DataSet* dataSet = model_->DataSet();
    if (!dataSet) return false;
    if (IsEditing(*dataSet)) return true;
    bool editing = false;
    try {
        editing = model_->Edit();
    } catch (...) {
        ShowCurrentException();
    }
    SyncCurrent();
    return editing;
}

void DBGrid::OpenMemo(int column)
{
    dbf::Field* field = model_->ColumnField(column);
    if (!field || model_->ActiveRow() < 0) return;
    QString text;
    try {
        text = model_->MemoText(column);
    } catch (...) {
        ShowCurrentException();
        return;
    }
    const bool editable = model_->CanEdit(column);
    MemoDialog dialog(FromAnsi(field->DisplayLabel()), text, !editable, this);
    if (ExecModal(dialog) != QDialog::Accepted || !editable || dialog.Text() == text) return;
    model_->SetMemoText(column, dialog.Text());
    SyncCurrent();
}

void DBGrid::CommitEditor()
{
    QWidget* editor = delegate_->Editor();
    if (!editor) return;
    delegate_->setModelData(editor, model_, delegate_->EditorIndex());
    // The value was refused (its error has been shown): the editor stays
    // open on it and the dataset does not post or move.
    if (model_->LastWriteFailed()) throw dbf::AbortError();
    // The editor stays open until the dataset leaves edit state
    // (DiscardEditor): a post that fails leaves the typed text in view, to
    // be put right or given up with Escape.
}

void DBGrid::DiscardEditor()
{
    if (QWidget* editor = delegate_->Editor()) view_->CloseEditorWithoutCommit(editor);
}

// --- following the dataset ---

void DBGrid::SyncCurrent()
{
    syncing_ = true;
    const int row = model_->ActiveRow();
    QItemSelectionModel* selection = view_->selectionModel();
    if (row >= 0 && model_->columnCount() > 0) {
        const QModelIndex index = model_->index(row, SelectedIndex());
        if (view_->currentIndex() != index)
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        else if (!selection->isSelected(index))
            selection->select(index, QItemSelectionModel::ClearAndSelect);
    } else if (selection) {
        selection->clear();
    }
    syncing_ = false;
    UpdateScrollBar();
}

void DBGrid::UpdateScrollBar()
{
    if (bar_->isSliderDown()) return;
    barUpdating_ = true;
    dbf::DataSet* dataSet = model_->DataSet();
    if (!dataSet || model_->ActiveRow() < 0) {
        bar_->setRange(0, 0);
        bar_->setEnabled(false);
    } else if (dataSet->State() != dbf::DataSetState::dsInsert && !dataSet->ControlsDisabled()) {
        // A record being inserted has no number yet: the bar stays.
        const int count = dataSet->RecordCount();
        const int recNo = dataSet->RecNo();
        bar_->setEnabled(true);
        if (count > 0 && recNo > 0) {
            bar_->setRange(0, count - 1);
            bar_->setPageStep(std::max(model_->VisibleRows(), 1));
            bar_->setSingleStep(1);
            // Positions in an index are approximate: at either end the
            // thumb stands at that end of the bar.
            bar_->setValue(dataSet->Eof() ? count - 1 : dataSet->Bof() ? 0 : std::min(recNo, count) - 1);
        } else {
            // Without record numbers: the start, somewhere in between, the end.
            bar_->setRange(0, 2);
            bar_->setPageStep(1);
            bar_->setValue(dataSet->Bof() ? 0 : dataSet->Eof() ? 2 : 1);
        }
    }
    barUpdating_ = false;
}

void DBGrid::ScrollBarAction(int action)
{
    if (barUpdating_ || !model_->DataSet()) return;
    const int page = std::max(model_->VisibleRows(), 1);
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: Navigate([](dbf::DataSet& d) { d.MoveBy(1); }); break;
    case QAbstractSlider::SliderSingleStepSub: Navigate([](dbf::DataSet& d) { d.MoveBy(-1); }); break;
    case QAbstractSlider::SliderPageStepAdd: Navigate([page](dbf::DataSet& d) { d.MoveBy(page); }); break;
    case QAbstractSlider::SliderPageStepSub: Navigate([page](dbf::DataSet& d) { d.MoveBy(-page); }); break;
    case QAbstractSlider::SliderToMinimum: Navigate([](dbf::DataSet& d) { d.First(); }); break;
    case QAbstractSlider::SliderToMaximum: Navigate([](dbf::DataSet& d) { d.Last(); }); break;
    case QAbstractSlider::SliderMove: {
        const int position = bar_->sliderPosition();
        if (bar_->maximum() == 2 && model_->DataSet()->RecordCount() <= 0) {
            if (position == 0) Navigate([](dbf::DataSet& d) { d.First(); });
            else if (position == 2) Navigate([](dbf::DataSet& d) { d.Last(); });
        } else {
            // Dragging the thumb jumps to the record at its place; only the
            // records the grid then shows are read.
            Navigate([position](dbf::DataSet& d) { d.SetRecNo(position + 1); });
        }
        break;
    }
    default: break;
    }
    // Navigate has put the bar where the dataset went; Qt applies that place.
}

void DBGrid::ResetColumns()
{
    const QFontMetrics cells(view_->font());
    const QFontMetrics titles(view_->horizontalHeader()->font());
    const int digit = cells.horizontalAdvance(QLatin1Char('0'));
    for (int column = 0; column < model_->columnCount(); ++column) {
        const int chars = std::min(model_->ColumnChars(column), kMaxColumnChars);
        const QString title = model_->headerData(column, Qt::Horizontal).toString();
        const int width = std::max(chars * digit + 8, titles.horizontalAdvance(title) + 12);
        view_->setColumnWidth(column, width);
    }
    selectedColumn_ = std::clamp(selectedColumn_, 0, std::max(model_->columnCount() - 1, 0));
}

void DBGrid::UpdateVisibleRows()
{
    const int rowHeight = std::max(view_->verticalHeader()->defaultSectionSize(), 1);
    model_->SetVisibleRows(std::max(view_->viewport()->height() / rowHeight, 1));
}

}  // namespace dbfui
