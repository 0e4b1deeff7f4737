#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/application/windows/WindowView.h"

class QVBoxLayout;

namespace klplatform
{

// The windows docked in a panel's window (WindowState::docked), drawn as
// sections of it: where a panel laid out by frames gives each docked
// window its frame (its place in the panel's content, origin bottom left),
// each section lies there, and a window the panel has not placed yet
// (WindowState::placedInPanel) waits; else they lie below the panel's own views, top
// to bottom in the panel's order. Each section is its
// header (the docked window's first SectionHeader view, else its title)
// above the rest of the docked window's views, which it leaves out while
// the header is collapsed; a section whose header says hidden is not
// drawn. What a person does in a section goes to the docked window's own
// entry points; a header dragged and let go drops the section in its
// panel (DropDockedSection). Main thread.
class QtDockedSections final : public QWidget
{
public:
    explicit QtDockedSections(QWidget* parent = nullptr);
    ~QtDockedSections() override;

    // `contentHeight`: the height of the panel's content laid out by frames
    // (0: not laid out by frames). Answers the rectangle of the body the
    // placed sections cover, for the caller to put this widget there; an
    // empty one when they are stacked.
    QRect Apply(const std::vector<WindowState>& docked, double contentHeight = 0);
    // The docked windows' numbers in the order the sections are drawn, and
    // the section of one; null when none.
    std::vector<std::int64_t> Order() const;
    QWidget* SectionOf(std::int64_t number) const;
    // The widget of the view of that identity in a docked window's body, at
    // any depth; null when none.
    QWidget* WidgetOfView(std::uint64_t id) const;

    // The name of the widget a drop's y is measured from: the top of the
    // panel's content.
    static constexpr const char* kPanelBodyName = "klPanelBody";

private:
    class Section;
    QVBoxLayout* m_layout = nullptr;
    std::vector<std::unique_ptr<Section>> m_sections;
};

// The section of the docked window `docked` let go at `global` (a point
// of the screen): its panel's drop handler gets it with the points below
// the top of the panel's content (HeadlessWindow::Drop). Nothing for a
// window that is not docked or whose panel is gone.
void DropDockedSection(const QWidget* from, const std::shared_ptr<HeadlessWindow>& docked,
                       const QPoint& global);

}  // namespace klplatform
