/*
 * Places the program's windows relative to the main window FSHK1 and to the screen.
 * CentreOverMainWindow centres a window's estimated outer frame over the main window and clamps it
 * to that screen's available area. FrameAround supplies the frame estimate, and PlaceClearOf tries
 * each side of a rectangle in turn.
 */
#include "WindowPlaces.h"

#include <QScreen>
#include <algorithm>

#include "Dialogs.h"
#include "TFSHK1.h"

namespace elv {

namespace {
// Left between a window and what it keeps clear of.
constexpr int kGap = 8;
// The least room of a window manager's frame: a title bar and thin borders.
constexpr QMargins kLeastFrame(6, 32, 6, 6);
} // namespace

void CentreOverMainWindow(QWidget *window)
{
    // Falls back to the screen when there is no visible main window or when the window is the main
    // window itself.
    if (!FSHK1 || !FSHK1->isVisible() || FSHK1 == window) {
        CentreOnScreen(window);
        return;
    }
    // The frame is the client size grown by FrameAround, so a window not yet shown is still placed
    // by its outer size; moveCenter then replaces the position.
    QRect frame(window->pos(), window->size().grownBy(FrameAround(window)));
    frame.moveCenter(FSHK1->frameGeometry().center());
    if (QScreen *screen = FSHK1->screen()) {
        const QRect room = screen->availableGeometry();
        // Clamps the frame within the available area; when the frame is larger than the area, its
        // left and top edges win.
        frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width())));
        frame.moveTop(std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height())));
    }
    window->move(frame.topLeft());
}

QMargins FrameAround(const QWidget *window)
{
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    const QMargins now(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
    return QMargins(std::max(now.left(), kLeastFrame.left()), std::max(now.top(), kLeastFrame.top()),
                    std::max(now.right(), kLeastFrame.right()), std::max(now.bottom(), kLeastFrame.bottom()));
}

QPoint PlaceClearOf(const QRect &keep, const QSize &frame, const QRect &screen)
{
    // top and left are keep's edges pulled inside the screen, used as the other coordinate of the
    // side placements.
    const int top = std::max(screen.top(), std::min(keep.top(), screen.bottom() + 1 - frame.height()));
    const int left = std::max(screen.left(), std::min(keep.left(), screen.right() + 1 - frame.width()));
    // Tried in order right, left, below and above, each kGap away from keep.
    const QPoint tries[] = {
        {keep.right() + 1 + kGap, top},
        {keep.left() - kGap - frame.width(), top},
        {left, keep.bottom() + 1 + kGap},
        {left, keep.top() - kGap - frame.height()},
    };
    for (const QPoint &p : tries) {
        const QRect r(p, frame);
        if (screen.contains(r) && !r.intersects(keep))
            return p;
    }
    // When no side fits, the right-hand spot is clamped into the screen and may then overlap keep.
    return {std::max(screen.left(), std::min(tries[0].x(), screen.right() + 1 - frame.width())), top};
}

} // namespace elv
