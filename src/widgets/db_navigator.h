// DBNavigator: the row of buttons that moves through a dataset and drives
// its editing (first, prior, next, last, insert, delete, edit, post, cancel,
// refresh), each enabled by the dataset's state as a data link reports it.
// Delete asks "Delete record?" first.
#pragma once

#include <QWidget>

#include <array>
#include <memory>

class QToolButton;

namespace dbf {
class DataSource;
}

namespace dbfui {

class DBNavigator : public QWidget {
    Q_OBJECT

public:
    enum class NavigateButton { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    static constexpr int kButtonCount = 10;

    explicit DBNavigator(QWidget* parent = nullptr);
    ~DBNavigator() override;

    void SetDataSource(dbf::DataSource* source);
    dbf::DataSource* DataSource() const;

    QToolButton* Button(NavigateButton which) const { return buttons_[static_cast<size_t>(which)]; }
    // What pressing the button does (errors reach the caller).
    void BtnClick(NavigateButton which);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Link;

    void UpdateButtons();
    void PlaceButtons();
    void PaintIcons();

    std::unique_ptr<Link> link_;
    std::array<QToolButton*, kButtonCount> buttons_{};
};

}  // namespace dbfui
