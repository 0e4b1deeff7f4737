#pragma once

#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/application/windows/WindowView.h"

class QVBoxLayout;

namespace klplatform
{

// The windows docked in a panel's window (WindowState::docked), drawn as
// sections of it, top to bottom in the panel's order. Each section is its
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

    void Apply(const std::vector<WindowState>& docked);
    // The docked windows' numbers in the order the sections are drawn, and
    // the section of one; null when none.
    std::vector<std::int64_t> Order() const;
    QWidget* SectionOf(std::int64_t number) const;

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
