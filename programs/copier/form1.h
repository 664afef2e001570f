// The reset utility's window: copies the template song table over the blank
// collection and the song table that the song merger works on, after a
// backup of the song table.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace copier {

// One copy of the reset: source and target in the drive form the programs use.
struct ResetCopy {
    const char* source;
    const char* target;
};
// The copies "Reset" makes, in their order.
extern const ResetCopy kResetCopies[4];

class Form1 : public QWidget {
public:
    Form1();

    // "Reset": first a backup of the song table and its memo into the
    // backups folder (as songmerge takes them), then the four copies in
    // order. The first that fails ends the handler with its error; the
    // copies made before it stay. The window says where the backup went.
    void Button2Click();
    // "Exit": asks the application to end.
    void Button1Click();

private:
    // The backups label's text, at most as wide as the window allows.
    void ShowBackup(const QString& text);

    QLabel* Label1;
    QLabel* LabelBackup;
    QPushButton* Button2;
    QPushButton* Button1;
};

}  // namespace copier
