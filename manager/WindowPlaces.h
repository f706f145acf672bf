#pragma once
// Where the program's own windows open beside the main window.
#include <QMargins>
#include <QRect>
#include <QWidget>

namespace elv {

// Moves window so that its frame is centred over the main window's frame; over
// the screen when the main window is not shown.
void CentreOverMainWindow(QWidget *window);

// The frame a window manager puts round window: what it has now, and before the
// window was first shown at least the room of a title bar and thin borders.
QMargins FrameAround(const QWidget *window);

// The top left corner, on screen, for a frame of size frame that stays within
// screen and clear of keep: to its right, else to its left, else below or above
// it; when none fits, to its right as far as the screen allows.
QPoint PlaceClearOf(const QRect &keep, const QSize &frame, const QRect &screen);

} // namespace elv
