#pragma once
// The role under which assistive technology reports the program's own windows.

namespace nuvro {

// From now on, a top-level window of a class derived from QWidget itself is reported as a
// window (a frame, named by its caption), as a screen reader announces a window, instead of as a
// filler, a part of some other window. Classes with a role of their own (dialogs, message boxes)
// keep it. Call once the application object exists, before the first window is shown.
void ReportOwnWindowsAsWindows();

} // namespace nuvro
