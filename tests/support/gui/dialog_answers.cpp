/*
 * Installs itself as the application's modal answerer for its lifetime and gives back the previous
 * answerer when destroyed. Each modal dialog the program opens comes to Answer, which picks a
 * reply by the dialog's type. Message boxes are recorded and closed, file dialogs are recorded and
 * served from the file-answer queue, and any other dialog goes to the next queued function. Each
 * queue is used front first, one entry per dialog.
 */
#include "dialog_answers.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <stdexcept>

namespace dbftest {

DialogAnswers::DialogAnswers()
{
    dbfui::Application* app = dbfui::Application::Instance();
    // Without the application object there is no answerer to replace, so construction fails here
    // rather than leaving dialogs unanswered later.
    if (!app) throw std::logic_error("DialogAnswers needs the application object");
    previous_ = app->SetModalAnswerer([this](QDialog& dialog) { Answer(dialog); });
}

DialogAnswers::~DialogAnswers()
{
    if (dbfui::Application* app = dbfui::Application::Instance()) app->SetModalAnswerer(previous_);
}

void DialogAnswers::ChooseFile(const QString& fileName) { fileAnswers_.emplace_back(fileName); }

void DialogAnswers::CancelFileDialog() { fileAnswers_.emplace_back(std::nullopt); }

void DialogAnswers::AnswerDialog(std::function<void(QDialog&)> answer) { dialogAnswers_.push_back(std::move(answer)); }

QStringList DialogAnswers::TakeMessages()
{
    QStringList taken;
    taken.swap(messages_);
    return taken;
}

void DialogAnswers::Answer(QDialog& dialog)
{
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        messages_.append(box->text());
        // The button is chosen in this order: the default button, then the escape button, then the
        // first button; a box with no buttons at all is accepted directly.
        QAbstractButton* button = box->defaultButton();
        if (!button) button = box->escapeButton();
        if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
        if (button) button->click();
        else box->accept();
        return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
        // What the dialog showed is recorded before the queue is checked, so FileDialogs() lists
        // unexpected file dialogs too.
        FileDialogSeen seen;
        seen.save = files->acceptMode() == QFileDialog::AcceptSave;
        seen.directory = files->directory().absolutePath();
        seen.initialFile = files->selectedFiles().value(0);
        seen.defaultSuffix = files->defaultSuffix();
        seen.nameFilters = files->nameFilters();
        fileDialogs_.push_back(seen);
        if (fileAnswers_.empty()) {
            ++unexpected_;
            files->reject();
            return;
        }
        // An empty optional is a cancellation queued by CancelFileDialog, not a missing answer.
        const std::optional<QString> answer = fileAnswers_.front();
        fileAnswers_.pop_front();
        if (!answer) {
            files->reject();
            return;
        }
        files->selectFile(*answer);
        // done() rather than accept(): the choice is the test's, so the dialog's
        // own checks (which could open further boxes nobody answers) are skipped.
        static_cast<QDialog*>(files)->done(QDialog::Accepted);
        return;
    }
    if (!dialogAnswers_.empty()) {
        // Moved out and popped before it is called, so a function that itself opens another dialog
        // gets the next queued entry rather than itself.
        const std::function<void(QDialog&)> answer = std::move(dialogAnswers_.front());
        dialogAnswers_.pop_front();
        answer(dialog);
        return;
    }
    // With nothing queued, the dialog is rejected so the program does not block, and the count
    // lets the test notice it.
    ++unexpected_;
    dialog.reject();
}

}  // namespace dbftest
