// The reset utility's window: copies the template song table over the blank
// collection and the song table that the song merger works on.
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

    // "Reset": the four copies in order. The first that fails ends the
    // handler with its error; the copies made before it stay.
    void Button2Click();
    // "Exit": asks the application to end.
    void Button1Click();

private:
    QLabel* Label1;
    QPushButton* Button2;
    QPushButton* Button1;
};

}  // namespace copier
