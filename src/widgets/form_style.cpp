#include "widgets/form_style.h"

#include <QFontDatabase>
#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace dbfui {

QFont FormFont(int height, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(static_cast<int>(std::lround(std::abs(height) * 72.0 / 96.0)));
    font.setBold(bold);
    return font;
}

void PlaceForm(QWidget& form, int left, int top, int width, int height)
{
    form.move(left, top);
    form.resize(width, height);
}

}  // namespace dbfui
