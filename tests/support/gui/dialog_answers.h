// Answers the modal dialogs a window test makes the program show, in place of
// a person: message boxes are closed with their default button and their
// texts kept; file dialogs take the answers queued with ChooseFile and
// CancelFileDialog, in order; other dialogs are given to the functions queued
// with AnswerDialog, in order. A dialog with nothing queued for it is
// cancelled and counted as unexpected.
#pragma once

#include "widgets/application.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <ostream>
#include <functional>
#include <optional>
#include <vector>

namespace dbftest {

class DialogAnswers {
public:
    // What a file dialog showed when it was answered.
    struct FileDialogSeen {
        bool save = false;         // a save dialog (else an open dialog)
        QString directory;         // its folder, absolute
        QString initialFile;       // the file name it offered
        QString defaultSuffix;
        QStringList nameFilters;
    };

    DialogAnswers();   // becomes the application's modal answerer
    ~DialogAnswers();  // gives back the answerer it replaced
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    // The next file dialog chooses this file (a full native path) and is confirmed.
    void ChooseFile(const QString& fileName);
    // The next file dialog is cancelled.
    void CancelFileDialog();
    // The next dialog that is neither a message box nor a file dialog is
    // given to this function, which closes it (a dialog it leaves open is
    // cancelled).
    void AnswerDialog(std::function<void(QDialog&)> answer);

    // The texts of the message boxes shown since the last call.
    QStringList TakeMessages();
    const std::vector<FileDialogSeen>& FileDialogs() const { return fileDialogs_; }
    int UnexpectedDialogs() const { return unexpected_; }

private:
    void Answer(QDialog& dialog);

    dbfui::Application::ModalAnswerer previous_;
    std::deque<std::optional<QString>> fileAnswers_;
    std::deque<std::function<void(QDialog&)>> dialogAnswers_;
    QStringList messages_;
    std::vector<FileDialogSeen> fileDialogs_;
    int unexpected_ = 0;
};

}  // namespace dbftest

// How test failures print Qt's texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '[';
    for (qsizetype i = 0; i < texts.size(); ++i) *out << (i ? ", " : "") << '"' << texts[i].toStdString() << '"';
    *out << ']';
}
