// Pictures of the main window for the documentation and for CI: with SUNDREL_SCREENSHOT_DIR
// set, the program grabs its window once the start-up load has ended (once per settings tab,
// when there are tabs), writes PNG files there and quits.
#pragma once

#include <QString>

namespace sundrel::gui {

class CMainWindow;

// Arranges the pictures when `folder` is not empty; the program then ends by itself, with
// status 1 when a picture could not be written.
void ArrangeScreenshots(CMainWindow& window, const QString& folder);

}  // namespace sundrel::gui
