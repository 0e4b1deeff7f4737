#pragma once

#include <memory>
#include <string>

#include "platform/application/windows/HeadlessWindow.h"

class QWidget;

namespace klplatform
{

class QtWindowView;
struct WindowState;

// The "grab <window> <file> [<width>x<height>]" line: what a shown window looks like on the
// desktop (the widget's own picture, QWidget::grab) as a PNG at the user's
// path, and beside it (the path with ".json" for its ".png", else added) a
// report of the widget tree that the gallery's checks read: every visible
// widget with its class, geometry, texts, pixmap and focus, the default
// buttons, the tab order, and what the model says the window should be.
//
// With a size ("800x600") the window is drawn at that size, as a person who
// resized it sees it, and then takes its own size again.
//
// <window> is a number or a title; of several shown windows with that title
// (a box carries its window's title) the newest. `view` is the desktop view the line grabs from; an
// empty one (a run without windows, or after the view stopped) refuses every line with the reason.
// A later call replaces the verb. Main thread, like the lines.
void RegisterWindowGrabVerb(std::weak_ptr<QtWindowView> view);

// The window of that number or, by title, the newest shown one of that
// title (a box carries the title of the window it stands over); the
// desktop view's lines name windows so. Main thread.
std::shared_ptr<HeadlessWindow> FindGrabbedWindow(const std::string& numberOrTitle);

// The line's work on one shown window's widget, for the verb and the
// tests: writes the picture and the report (each whole or not at all);
// the answer says why when it wrote nothing. Main thread.
WindowCommandAnswer GrabWindowWidget(QWidget* widget, const WindowState& state,
                                     const std::string& path);

}  // namespace klplatform
