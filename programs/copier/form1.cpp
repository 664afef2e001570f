#include "form1.h"

#include "platform/file_copy.h"
#include "widgets/form_style.h"
#include "widgets/handlers.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace copier {

const ResetCopy kResetCopies[4] = {
    {"C:\\songmerge\\template\\songs.dbf", "C:\\songmerge\\databases\\blank.dbf"},
    {"C:\\songmerge\\template\\songs.dbt", "C:\\songmerge\\databases\\blank.dbt"},
    {"C:\\songmerge\\template\\songs.dbf", "C:\\songmerge\\hymndeck\\songs.dbf"},
    {"C:\\songmerge\\template\\songs.dbt", "C:\\songmerge\\hymndeck\\songs.dbt"},
};

Form1::Form1()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Reset files"));
    setFont(dbfui::FormFont(-11));
    dbfui::PlaceForm(*this, 192, 135, 310, 106);

    Label1 = dbfui::PlaceControl<QLabel>(this, "Label1", 16, 8, 263, 13);
    // The designer's auto-sized label: as wide as its text.
    Label1->setText(QStringLiteral("Please delete hidden blanks files  in database folder first"));
    Label1->adjustSize();
    // The system's sans-serif font is wider than the designer's: the window
    // grows as far as the label needs to show its whole text.
    const int needed = Label1->geometry().right() + 1 + Label1->x();
    if (needed > width()) resize(needed, height());
    Button2 = dbfui::PlaceControl<QPushButton>(this, "Button2", 16, 32, 75, 25);
    Button2->setText(QStringLiteral("Reset"));
    Button1 = dbfui::PlaceControl<QPushButton>(this, "Button1", 208, 32, 75, 25);
    Button1->setText(QStringLiteral("Exit"));

    setTabOrder(Button1, Button2);
    Button1->setFocus();

    connect(Button2, &QPushButton::clicked, this, dbfui::Guarded([this] { Button2Click(); }));
    connect(Button1, &QPushButton::clicked, this, dbfui::Guarded([this] { Button1Click(); }));
}

void Form1::Button2Click()
{
    for (const ResetCopy& copy : kResetCopies) dbf::CopyFileContents(copy.source, copy.target);
}

void Form1::Button1Click() { QApplication::quit(); }

}  // namespace copier
