#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <set>

class QWidget;

namespace klplatform
{

class QtViewContext;

// The model's views hear the pointer of the desktop view cross them, as a
// `move` line makes them hear it: a view's widget entered tells the view it
// was entered once, and it is told it was left only when, after that turn of
// the loop, no widget of that view holds the pointer. So a view whose
// widgets are made anew under the pointer (its controls shown on entry, say)
// is not told it was left by the widgets that went, which would hide the
// controls and show them again without end. Main thread.
class QtPointerFollower final : public QObject
{
public:
    explicit QtPointerFollower(const QtViewContext& context);

    // Follows the pointer over the widget of the view of that identity.
    void Follow(QWidget* widget, std::uint64_t viewID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CheckLeft(std::uint64_t viewID);

    const QtViewContext& m_context;
    // The views told they were entered and not yet that they were left.
    std::set<std::uint64_t> m_entered;
};

}  // namespace klplatform
