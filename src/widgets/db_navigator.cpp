/*
 * Builds the navigator's ten tool buttons, draws each button's picture as a painter path, and
 * turns clicks into calls on the linked dataset. A private data link calls UpdateButtons on
 * activation, dataset changes, scrolling and editing changes, so the enabled buttons follow the
 * dataset whoever moves it. Each click goes through Guarded into BtnClick, which ignores the click
 * while the link is inactive. The buttons are not in a layout: resizeEvent places them by hand,
 * and changeEvent redraws their icons in the palette's ButtonText colour.
 */
#include "widgets/db_navigator.h"

#include "dataset/data_link.h"
#include "dataset/data_set.h"
#include "dataset/data_source.h"
#include "widgets/handlers.h"
#include "widgets/modal.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <initializer_list>

namespace dbfui {

namespace {

using NavigateButton = DBNavigator::NavigateButton;

// Object name and tooltip of one button.
struct ButtonInfo {
    const char* name;
    const char* hint;
};

// Indexed by the NavigateButton value (the constructor reads entry i for button i), so the order
// of the entries must match the enum's order.
const ButtonInfo kButtons[DBNavigator::kButtonCount] = {
    {"nbFirst", "First record"},   {"nbPrior", "Prior record"},   {"nbNext", "Next record"},
    {"nbLast", "Last record"},     {"nbInsert", "Insert record"}, {"nbDelete", "Delete record"},
    {"nbEdit", "Edit record"},     {"nbPost", "Post edit"},       {"nbCancel", "Cancel edit"},
    {"nbRefresh", "Refresh data"},
};

// The button's picture, drawn on a 16x16 grid.
QPainterPath Glyph(NavigateButton which)
{
    QPainterPath path;
    // Winding fill keeps the places where shapes overlap filled: with odd-even fill, the square
    // where the two bars of nbInsert cross would become a hole.
    path.setFillRule(Qt::WindingFill);
    // A closed outline through the corners, in order.
    auto polygon = [&path](std::initializer_list<QPointF> corners) {
        // The list must not be empty: its first corner is read without a check and starts the
        // subpath.
        auto corner = corners.begin();
        path.moveTo(*corner);
        for (++corner; corner != corners.end(); ++corner) path.lineTo(*corner);
        path.closeSubpath();
    };
    // The base is a vertical edge at baseX from y 3 to 13 and the tip sits at mid-height, so the
    // triangle points left when tipX < baseX (nbPrior: tip 5, base 11) and right otherwise.
    auto triangle = [&polygon](qreal tipX, qreal baseX) { polygon({{tipX, 8}, {baseX, 3}, {baseX, 13}}); };
    switch (which) {
    case NavigateButton::nbFirst:
        // nbFirst: a bar at x 3 to 5, then a left-pointing triangle from x 6 to 12.
        path.addRect(3, 3, 2, 10);
        triangle(6, 12);
        break;
    case NavigateButton::nbPrior: triangle(5, 11); break;
    case NavigateButton::nbNext: triangle(11, 5); break;
    case NavigateButton::nbLast:
        triangle(10, 4);
        path.addRect(11, 3, 2, 10);
        break;
    case NavigateButton::nbInsert:
        // nbInsert: a vertical and a horizontal bar crossing at x and y 7 to 9.
        path.addRect(7, 3, 2, 10);
        path.addRect(3, 7, 10, 2);
        break;
    case NavigateButton::nbDelete: path.addRect(3, 7, 10, 2); break;
    case NavigateButton::nbEdit:
        polygon({{8, 4}, {13, 12}, {3, 12}});
        break;
    case NavigateButton::nbPost:
        polygon({{2, 8}, {4, 6}, {7, 9}, {12, 3}, {14, 5}, {7, 13}});
        break;
    case NavigateButton::nbCancel:
        polygon({{3, 5}, {5, 3}, {8, 6}, {11, 3}, {13, 5}, {10, 8},
                 {13, 11}, {11, 13}, {8, 10}, {5, 13}, {3, 11}, {6, 8}});
        break;
    case NavigateButton::nbRefresh: {
        // Refresh: a ring of radius 5 outside and 3 inside, centred at (8, 8.5), with the
        // rectangle at x 8 to 14, y 2 to 7 cut out of its upper right.
        QPainterPath ring;
        ring.addEllipse(QPointF(8, 8.5), 5, 5);
        QPainterPath hole;
        hole.addEllipse(QPointF(8, 8.5), 3, 3);
        QPainterPath gap;
        gap.addRect(8, 2, 6, 5);
        path = ring.subtracted(hole).subtracted(gap);
        // polygon captures path by reference, so this arrowhead is added to the ring already
        // assigned to path and is not cut by the subtraction.
        polygon({{8, 1}, {12, 4}, {8, 7}});
        break;
    }
    }
    return path;
}

QIcon GlyphIcon(NavigateButton which, const QColor& color)
{
    QPixmap pixmap(16, 16);
    // The pixmap's pixels are undefined until filled; a transparent fill leaves only the glyph
    // visible.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Glyph(which), color);
    return QIcon(pixmap);
}

}  // namespace

// The navigator's link: the buttons follow the dataset's state and position.
class DBNavigator::Link : public dbf::DataLink {
public:
    explicit Link(DBNavigator& navigator) : navigator_(navigator) {}

protected:
    // Every notification the link receives leads to the same full recomputation of the buttons.
    void ActiveChanged() override { navigator_.UpdateButtons(); }
    void DataSetChanged() override { navigator_.UpdateButtons(); }
    void DataSetScrolled(int) override { navigator_.UpdateButtons(); }
    void EditingChanged() override { navigator_.UpdateButtons(); }

private:
    DBNavigator& navigator_;
};

// UpdateButtons runs after the loop because it dereferences every entry of buttons_, which start
// as null.
DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent), link_(std::make_unique<Link>(*this))
{
    for (int i = 0; i < kButtonCount; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(kButtons[i].name));
        button->setToolTip(QString::fromLatin1(kButtons[i].hint));
        // Clicking a button does not take keyboard focus from the control that has it.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
        const auto which = static_cast<NavigateButton>(i);
        // which is captured by value, so each button's lambda keeps its own button.
        connect(button, &QToolButton::clicked, this, Guarded([this, which] { BtnClick(which); }));
        buttons_[static_cast<size_t>(i)] = button;
    }
    setFocusPolicy(Qt::TabFocus);
    PaintIcons();
    UpdateButtons();
}

// The link is destroyed first, in the body, while the navigator and its buttons are still whole.
DBNavigator::~DBNavigator() { link_.reset(); }

void DBNavigator::SetDataSource(dbf::DataSource* source)
{
    link_->SetDataSource(source);
    // Updates the buttons for the new source right away.
    UpdateButtons();
}

dbf::DataSource* DBNavigator::DataSource() const { return link_->DataSource(); }

void DBNavigator::BtnClick(NavigateButton which)
{
    // Without an active link there is no dataset, and the click does nothing.
    dbf::DataSet* dataSet = link_->Active() ? link_->DataSet() : nullptr;
    if (!dataSet) return;
    switch (which) {
    case NavigateButton::nbFirst: dataSet->First(); break;
    case NavigateButton::nbPrior: dataSet->Prior(); break;
    case NavigateButton::nbNext: dataSet->Next(); break;
    case NavigateButton::nbLast: dataSet->Last(); break;
    case NavigateButton::nbInsert: dataSet->Insert(); break;
    case NavigateButton::nbDelete:
        // The record is deleted only if the user confirms; a refusal leaves the dataset as it was.
        if (ConfirmBox(QStringLiteral("Delete record?"), this)) dataSet->Delete();
        break;
    case NavigateButton::nbEdit: dataSet->Edit(); break;
    case NavigateButton::nbPost: dataSet->Post(); break;
    case NavigateButton::nbCancel: dataSet->Cancel(); break;
    case NavigateButton::nbRefresh: dataSet->Refresh(); break;
    }
}

void DBNavigator::UpdateButtons()
{
    const bool active = link_->Active();
    dbf::DataSet* dataSet = active ? link_->DataSet() : nullptr;
    const bool editing = active && link_->Editing();
    const bool canModify = dataSet && !link_->ReadOnly() && dataSet->CanModify();
    // Bof and Eof decide movement: on the first of three records, Bof is true and Eof false, so
    // First and Prior are off and Next and Last on.
    const bool up = dataSet && !dataSet->Bof();
    const bool down = dataSet && !dataSet->Eof();
    // Both Bof and Eof mean there is no record, so Delete is off; Insert is still allowed.
    const bool empty = !dataSet || (dataSet->Bof() && dataSet->Eof());
    auto set = [this](NavigateButton which, bool enabled) { Button(which)->setEnabled(enabled); };
    set(NavigateButton::nbFirst, up);
    set(NavigateButton::nbPrior, up);
    set(NavigateButton::nbNext, down);
    set(NavigateButton::nbLast, down);
    set(NavigateButton::nbInsert, canModify);
    set(NavigateButton::nbDelete, canModify && !empty);
    set(NavigateButton::nbEdit, canModify && !editing);
    set(NavigateButton::nbPost, canModify && editing);
    set(NavigateButton::nbCancel, canModify && editing);
    set(NavigateButton::nbRefresh, active && !editing);
}

void DBNavigator::PlaceButtons()
{
    // The buttons share the width evenly; the pixels left over go to the first ones.
    const int width = this->width();
    const int base = width / kButtonCount;
    // Example: width 105 with 10 buttons gives base 10 and extra 5, so the first five buttons are
    // 11 wide and the rest 10, filling all 105 pixels.
    const int extra = width % kButtonCount;
    int left = 0;
    for (int i = 0; i < kButtonCount; ++i) {
        const int w = base + (i < extra ? 1 : 0);
        buttons_[static_cast<size_t>(i)]->setGeometry(left, 0, w, height());
        left += w;
    }
}

void DBNavigator::PaintIcons()
{
    // Icons take the palette's ButtonText colour; changeEvent calls this again when the palette
    // changes.
    const QColor color = palette().color(QPalette::ButtonText);
    for (int i = 0; i < kButtonCount; ++i)
        buttons_[static_cast<size_t>(i)]->setIcon(GlyphIcon(static_cast<NavigateButton>(i), color));
}

void DBNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Buttons are placed again at each resize, since no layout does it.
    PlaceButtons();
}

void DBNavigator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) PaintIcons();
}

}  // namespace dbfui
