/*
 * Builds the memo window: a plain-text editor with the cell's text above a button row (Close alone
 * when read-only, OK and Cancel otherwise), both wired to accept and reject; Text reads the editor
 * back once the dialog is closed.
 */
#include "widgets/memo_dialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace dbfui {

MemoDialog::MemoDialog(const QString& title, const QString& text, bool readOnly, QWidget* parent)
    : QDialog(parent), editor_(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("MemoDialog"));
    setWindowTitle(title);
    editor_->setObjectName(QStringLiteral("MemoText"));
    editor_->setPlainText(text);
    editor_->setReadOnly(readOnly);
    // Tab moves the focus to the buttons instead of typing a tab into the memo.
    editor_->setTabChangesFocus(true);
    auto* buttons = new QDialogButtonBox(
        readOnly ? QDialogButtonBox::Close : QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(editor_);
    layout->addWidget(buttons);
    resize(520, 420);
}

QString MemoDialog::Text() const { return editor_->toPlainText(); }

}  // namespace dbfui
