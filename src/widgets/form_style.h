// The look the windows were designed in, mapped onto Qt: the designer's
// "MS Sans Serif" fonts and the windows' fixed places and sizes.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace dbfui {

// The designer's "MS Sans Serif" of the given height in pixels (negative:
// character height, as the designer stores it) as the system's sans-serif
// font in points at 96 pixels per inch: height -11 is 8 points.
QFont FormFont(int height, bool bold = false);

// Places a top-level window: left,top is the window's position on the
// screen, width x height the size of its client area, where the controls are
// placed at their designed pixel positions.
void PlaceForm(QWidget& form, int left, int top, int width, int height);

// Makes a top-level window no larger than the screen area `available`
// (frame included, once the window has one) and moves it inside that area:
// on a small screen a window's content scrolls instead of running off it.
void FitOnScreen(QWidget& window, const QRect& available);

// A control of the window at its designed place: its name (as the window's
// description gives it), left, top, width and height in pixels.
template <typename T>
T* PlaceControl(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* control = new T(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

}  // namespace dbfui
