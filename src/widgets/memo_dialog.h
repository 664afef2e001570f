// The memo window: the whole text of a memo cell, for reading, or for
// editing when the value can be changed.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace dbfui {

class MemoDialog : public QDialog {
public:
    // title: the field's name; text with LF line breaks.
    MemoDialog(const QString& title, const QString& text, bool readOnly, QWidget* parent = nullptr);

    QString Text() const;
    QPlainTextEdit* Editor() const { return editor_; }

private:
    QPlainTextEdit* editor_;
};

}  // namespace dbfui
