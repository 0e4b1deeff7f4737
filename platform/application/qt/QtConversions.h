#pragma once

#include <QKeySequence>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

namespace klplatform
{

// The model's UTF-8 texts as Qt's and back. Any thread.
inline QString ToQt(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The keys of a key equivalent: Return also on the keypad, Escape, else the
// character with the control key (the desktop's stand-in for the command
// key); none for an empty one.
std::vector<QKeySequence> KeysOf(const std::string& keyEquivalent);

// A size in points of the model as Qt's; 0 × 0 (the picture's own) stays
// empty.
QSize PointSize(double width, double height);

}  // namespace klplatform
