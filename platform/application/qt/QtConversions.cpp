/*
 * Turns the model's key equivalents and sizes into Qt's types, without state of its own.
 */
#include "platform/application/qt/QtConversions.h"

#include <cmath>

namespace klplatform
{

std::vector<QKeySequence> KeysOf(const std::string& keyEquivalent)
{
    if (keyEquivalent == "\r")
    {
        return {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)};
    }
    if (keyEquivalent == "\x1b")
    {
        return {QKeySequence(Qt::Key_Escape)};
    }
    if (keyEquivalent.empty())
    {
        return {};
    }
    return {QKeySequence(QStringLiteral("Ctrl+") + ToQt(keyEquivalent).toUpper())};
}

QSize PointSize(double width, double height)
{
    // Written as a negated comparison so that NaN fails it too; a size with just one usable side,
    // 0 × 40, also gives the empty size.
    if (!(width > 0) || !(height > 0))
    {
        return QSize();
    }
    return QSize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
}

}  // namespace klplatform
