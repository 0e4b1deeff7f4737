#pragma once

#include <QByteArray>
#include <QImage>

class QWidget;

namespace klplatform
{

struct WindowState;

// The report of the widget tree of `widget` drawn as `picture`, as JSON
// text (QtWindowReport.cpp lists its fields). Main thread.
QByteArray DescribeWidgetTree(QWidget* widget, const QImage& picture, const WindowState& state);

}  // namespace klplatform
