#include "widgets/copy_progress.h"

#include <QLocale>
#include <QProgressDialog>

#include <algorithm>

namespace dbfui {

namespace {

// How often the window is brought up to date.
constexpr qint64 kUpdateMs = 100;

}  // namespace

CopyProgress::CopyProgress(QWidget* parent, QString title, int total, int delayMs)
    : parent_(parent), title_(std::move(title)), total_(std::max(total, 0)), delayMs_(std::max(delayMs, 0))
{
    started_.start();
}

CopyProgress::~CopyProgress() = default;

QString CopyProgress::LabelText(int copied, int total)
{
    const QLocale locale;
    return QStringLiteral("%1 of %2 records copied").arg(locale.toString(copied), locale.toString(total));
}

void CopyProgress::Copied(int copied, int position)
{
    const qint64 elapsed = started_.elapsed();
    if (!dialog_) {
        if (elapsed < delayMs_) return;
        dialog_ = std::make_unique<QProgressDialog>(parent_);
        dialog_->setObjectName(QStringLiteral("CopyProgress"));
        dialog_->setWindowTitle(title_);
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setCancelButton(nullptr);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        dialog_->setRange(0, std::max(total_, 1));
        dialog_->show();
    } else if (elapsed - lastShownMs_ < kUpdateMs) {
        return;
    }
    lastShownMs_ = elapsed;
    dialog_->setLabelText(LabelText(copied, total_));
    // A modal progress window lets the events through here, so it paints;
    // input to the other windows stays blocked.
    dialog_->setValue(std::clamp(position, 0, std::max(total_, 1)));
}

}  // namespace dbfui
