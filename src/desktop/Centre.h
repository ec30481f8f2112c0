#pragma once

class QWidget;

namespace desktop {

// Puts a top-level window in the middle of its screen: left = screen width div 2 - window
// width div 2, top likewise, with the window's outer size.
void centreOnScreen(QWidget* window);

} // namespace desktop
