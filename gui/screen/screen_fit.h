// Windows that never reach past the screen they open on. A remembered size from a larger
// display, a default size, or a large scale factor (a 4K laptop at 200 % has the room of a
// 1920 x 1080 screen, a 1080p one at 200 % that of 960 x 540) must still leave every button
// within reach: the window shrinks to the screen's available area, frame included, and moves
// onto it.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace sundrel::gui {

// The area a top-level window's frame may take on the screen `window` opens on (its own
// screen, else the primary one): the screen's available geometry. Null without a screen.
QRect AvailableArea(const QWidget& window);

// The frame the window system draws around `window`: the real one once it is known, else
// an estimate from the style (a title bar and thin borders), so that a window placed before
// it is shown keeps its title bar on the screen.
QMargins FrameMargins(const QWidget& window);

// Shrinks `window` (a top-level widget, maximized or not) so that its frame fits the
// available area, never below its minimum size, and moves it wholly onto that area. Does
// nothing to a maximized or full-screen window, which the window system places.
void FitToScreen(QWidget& window);

// Fits `window` now and again each time it is shown (a dialog shown twice, a window moved
// to a smaller screen while hidden).
void KeepOnScreen(QWidget& window);

}  // namespace sundrel::gui
