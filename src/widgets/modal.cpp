/*
 * Shows each modal dialog through one loop that a test's answerer can drive, builds the three
 * message boxes on it with the application's name as title, and turns an exception's message into
 * the error box's text.
 */
#include "widgets/modal.h"

#include "platform/code_pages.h"
#include "widgets/application.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <string_view>

namespace dbfui {

int ExecModal(QDialog& dialog)
{
    Application* app = Application::Instance();
    if (app && app->Answerer()) {
        const Application::ModalAnswerer answerer = app->Answerer();
        QPointer<QDialog> guard(&dialog);
        // The zero-delay timer fires only after exec has entered the dialog's modal loop; the
        // guard skips a dialog already gone, and one the answerer leaves open is rejected so that
        // exec returns.
        QTimer::singleShot(0, &dialog, [guard, answerer] {
            if (!guard) return;
            answerer(*guard);
            if (guard && guard->isVisible()) guard->reject();
        });
    }
    return dialog.exec();
}

void ShowErrorBox(const QString& text, QWidget* parent)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    ExecModal(box);
}

void ShowMessageBox(const QString& text, QWidget* parent)
{
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    ExecModal(box);
}

bool ConfirmBox(const QString& text, QWidget* parent)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    return ExecModal(box) == QMessageBox::Ok;
}

QString ErrorText(const std::exception& error)
{
    const std::string_view message = error.what();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(message.data(), static_cast<qsizetype>(message.size())));
    // Not valid UTF-8: the same bytes are decoded again from the ANSI code page.
    if (utf8.hasError()) {
        const std::u16string wide = dbf::DecodeCodePage(dbf::AnsiCodePage(), message);
        text = QString::fromStdU16String(wide);
    }
    // A text ending in 'y' (above '.') gets a period; one ending in ')' or '.' stays; an empty
    // text stays empty.
    if (!text.isEmpty() && text.back() > QLatin1Char('.')) text += QLatin1Char('.');
    return text;
}

}  // namespace dbfui
