// The progress window of a long copy of records: it appears once the copy
// has run longer than a moment and then shows how many records are copied.
// It cannot be cancelled: a copy runs to its end or to its first error.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace dbfui {

class CopyProgress {
public:
    // total: the records the copy walks through (the source's RecordCount).
    // delayMs: how long the copy runs before the window appears.
    CopyProgress(QWidget* parent, QString title, int total, int delayMs = 400);
    ~CopyProgress();
    CopyProgress(const CopyProgress&) = delete;
    CopyProgress& operator=(const CopyProgress&) = delete;

    // After each record: copied so far, and the source's position (RecNo).
    // Cheap until the window is due; then it is brought up to date a few
    // times a second.
    void Copied(int copied, int position);

    // The window, once it has appeared.
    QProgressDialog* Dialog() const { return dialog_.get(); }
    static QString LabelText(int copied, int total);

private:
    QWidget* parent_;
    QString title_;
    int total_;
    int delayMs_;
    QElapsedTimer started_;
    qint64 lastShownMs_ = 0;
    std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace dbfui
