/*
 * Maps the designer's pixel font heights to point sizes, places windows at given positions and
 * sizes, and keeps a window within a screen area by shrinking it first and then moving it.
 */
#include "widgets/form_style.h"

#include <QFontDatabase>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dbfui {

QFont FormFont(int height, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    // The sign is dropped, and pixels at 96 per inch become points: 11 * 72 / 96 = 8.25, rounded
    // to 8.
    font.setPointSize(static_cast<int>(std::lround(std::abs(height) * 72.0 / 96.0)));
    font.setBold(bold);
    return font;
}

void PlaceForm(QWidget& form, int left, int top, int width, int height)
{
    form.move(left, top);
    form.resize(width, height);
}

void FitOnScreen(QWidget& window, const QRect& available)
{
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    // The frame size is known only while the window is shown; a hidden window counts its frame as
    // zero.
    const int frameWidth = window.isVisible() ? frame.width() - inner.width() : 0;
    const int frameHeight = window.isVisible() ? frame.height() - inner.height() : 0;
    const QSize room(available.width() - frameWidth, available.height() - frameHeight);
    if (window.width() > room.width() || window.height() > room.height())
        window.resize(window.size().boundedTo(room));
    const QSize outer(window.width() + frameWidth, window.height() + frameHeight);
    // max keeps the upper bound of the clamp at least the lower one: an area from 0 to 1023 with
    // an outer width of 1100 gives 1024 - 1100 = -76, so the bound becomes 0 and the window is
    // pinned to the left edge.
    const int left = std::clamp(window.x(), available.left(), std::max(available.left(), available.right() + 1 - outer.width()));
    const int top = std::clamp(window.y(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height()));
    if (left != window.x() || top != window.y()) window.move(left, top);
}

}  // namespace dbfui
