// Modal dialogs and the error box. Every modal dialog and message box of the
// programs is shown through ExecModal, so that a test can answer it through
// the application's modal answerer (Application::SetModalAnswerer).
#pragma once

#include <QString>

#include <exception>

class QDialog;
class QWidget;

namespace dbfui {

// Shows the dialog modally and returns its result. With a modal answerer set,
// the answerer closes the dialog from inside its modal loop; a dialog the
// answerer leaves open is rejected.
int ExecModal(QDialog& dialog);

// The default exception box: the text, an error icon, an OK button, the
// application's name as the title.
void ShowErrorBox(const QString& text, QWidget* parent = nullptr);

// A notice: the text, an information icon, an OK button.
void ShowMessageBox(const QString& text, QWidget* parent = nullptr);

// A question with OK (the default) and Cancel; true when OK was chosen.
bool ConfirmBox(const QString& text, QWidget* parent = nullptr);

// The error's message as the error box shows it: decoded as UTF-8 when it is
// valid UTF-8 (file names), otherwise from the ANSI code page (table texts).
// As the platform's error box does, a period is added when the last
// character sorts after '.': "Record locked." and "... (x)" stay as they
// are, "... No such file or directory" gets one.
QString ErrorText(const std::exception& error);

}  // namespace dbfui
