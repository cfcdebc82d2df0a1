// What screen readers learn of the window beyond what Qt tells them by
// itself: the main window as a window, the credit link as a link with its
// action.
#pragma once

namespace txtseal::ui::qt {

// Once for the process, before the window is shown; installing again
// changes nothing.
void installAccessibility();

}  // namespace txtseal::ui::qt
