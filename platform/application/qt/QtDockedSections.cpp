/*
 * Draws docked windows as sections of their panel and keeps those sections from one call to the
 * next. Apply matches window states to sections by window number, hands each section its state,
 * then either stacks the frames in the layout or sets their geometry itself. A section splits its
 * window's content between a header tree and a body tree and holds a further QtDockedSections for
 * windows docked in that window, so Apply and WidgetOfView recurse. The trees belong to the
 * section and the widgets to their Qt parents, so a tree goes before its widgets.
 * DropDockedSection hands a drop back to the panel.
 */
#include "platform/application/qt/QtDockedSections.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "platform/application/qt/QtCatalogue.h"
#include "platform/application/qt/QtPictureWidget.h"
#include "platform/application/qt/QtViewTree.h"
#include "platform/application/windows/views/SectionHeaderView.h"

namespace klplatform
{
namespace dockedsections
{

// Takes the first section header out of the tree, depth first.
std::optional<ViewDescription> TakeHeader(ViewDescription& view)
{
    // A child is tested before its own children are searched. Erasing invalidates the loop's
    // iterators, so the header is moved out first and the function returns right after the erase.
    for (auto child = view.children.begin(); child != view.children.end(); ++child)
    {
        if (child->kind == ViewKind::SectionHeader)
        {
            ViewDescription header = std::move(*child);
            view.children.erase(child);
            return header;
        }
        if (auto header = TakeHeader(*child))
        {
            return header;
        }
    }
    return std::nullopt;
}

// A header for a docked window that has none of its own: its title, no
// buttons.
ViewDescription TitleHeader(const WindowState& state)
{
    ViewDescription header;
    header.kind = ViewKind::SectionHeader;
    header.name = "Header";
    header.text = state.title;
    header.textColour = SectionHeaderView::kTextColour;
    header.fill = SectionHeaderView::kBackgroundColour;
    return header;
}

// The section's background.
class SectionFrame final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The colour is looked up at each paint, so a change between light and dark appearance shows
    // at the next repaint.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), CatalogueColour(SectionHeaderView::kBackgroundColour));
    }
};

}  // namespace dockedsections

class QtDockedSections::Section
{
public:
    // Builds the fixed part: the frame's layout holds the body holder, which holds the nested
    // sections. The roots of the two trees join in Apply. A new QtDockedSections has no sections
    // until its own Apply, so the nesting ends here.
    Section(const std::shared_ptr<HeadlessWindow>& window, QWidget* parent)
        : number(window->GetNumber()),
          frame(new dockedsections::SectionFrame(parent)),
          m_header(window),
          m_body(window)
    {
        frame->setObjectName(QStringLiteral("DockedSection"));
        frame->setProperty("klDockedWindow", static_cast<qlonglong>(number));
        m_layout = new QVBoxLayout(frame);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        m_bodyHolder = new QWidget(frame);
        m_bodyHolder->setObjectName(QStringLiteral("SectionBody"));
        m_bodyLayout = new QVBoxLayout(m_bodyHolder);
        m_bodyLayout->setContentsMargins(static_cast<int>(SectionHeaderView::kBodySideInset),
                                         static_cast<int>(SectionHeaderView::kBodyTopInset),
                                         static_cast<int>(SectionHeaderView::kBodySideInset),
                                         static_cast<int>(SectionHeaderView::kBodyBottomInset));
        m_bodyLayout->setSpacing(0);
        m_inner = new QtDockedSections(m_bodyHolder);
        m_bodyLayout->addWidget(m_inner);
        m_layout->addWidget(m_bodyHolder);
    }

    void Apply(const WindowState& state)
    {
        // A copy, because TakeHeader removes the header from the tree it is given; what remains is
        // the body.
        ViewDescription content = state.content;
        std::optional<ViewDescription> header = dockedsections::TakeHeader(content);
        if (!header)
        {
            header = dockedsections::TitleHeader(state);
        }
        // When the tree answers true its root goes in at index 0, which keeps the header above the
        // body holder and, below, the body's views above the nested sections.
        if (m_header.Apply(*header, false, nullptr))
        {
            m_layout->insertWidget(0, m_header.GetRoot());
        }
        if (m_body.Apply(content, state.takesSelection, nullptr))
        {
            m_bodyLayout->insertWidget(0, m_body.GetRoot(), 1);
        }
        // Needs the body tree applied first, since the picture is read from that tree's context.
        ShowPictureAtViewSize(state);
        // Without a content height the nested sections are stacked, so the rectangle answered is
        // of no use here.
        m_inner->Apply(state.docked);
        m_inner->setVisible(!state.docked.empty());
        // Collapsing hides the holder, and with it the nested sections; the header stays.
        m_bodyHolder->setVisible(header->expanded);
        frame->setVisible(!header->sectionHidden);
    }

    QWidget* WidgetOfView(std::uint64_t id) const
    {
        QWidget* const widget = m_body.WidgetOf(id);
        return widget ? widget : m_inner->WidgetOfView(id);
    }

    const std::int64_t number;
    // Owned by the sections' widget, as Qt children are.
    QWidget* const frame;

private:
    // A docked window's live picture (a back monitor) is shown in the size
    // its window gives it, its place in the section just that large.
    void ShowPictureAtViewSize(const WindowState& state)
    {
        QtPictureWidget* const picture = m_body.GetContext().picture;
        if (!picture)
        {
            return;
        }
        // Fractions are cut off: 320.8 becomes 320.
        const QSize size(static_cast<int>(state.pictureViewWidth),
                         static_cast<int>(state.pictureViewHeight));
        picture->SetViewSize(size);
        // A scroll area's content is a child of its viewport, so the area is the picture's
        // grandparent; the cast gives null when the picture sits elsewhere.
        auto* area = qobject_cast<QScrollArea*>(
            picture->parentWidget() ? picture->parentWidget()->parentWidget() : nullptr);
        // With an empty size the area keeps the limits it had.
        if (area && !size.isEmpty())
        {
            area->setFixedHeight(size.height());
            area->setMinimumWidth(size.width());
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    }

    QtViewTree m_header;
    QtViewTree m_body;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_bodyHolder = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QtDockedSections* m_inner = nullptr;
};

QtDockedSections::QtDockedSections(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DockedSections"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
}

QtDockedSections::~QtDockedSections()
{
    // The trees forget their widgets before Qt deletes them with the
    // frames.
    m_sections.clear();
}

QRect QtDockedSections::Apply(const std::vector<WindowState>& docked, double contentHeight)
{
    // Frames are used only if every window is either still waiting or has a frame with an area.
    // One placed window of zero width or height makes the whole list stack instead.
    const bool placed = contentHeight > 0 && !docked.empty() &&
                        std::all_of(docked.begin(), docked.end(),
                                    [](const WindowState& state) {
                                        return !state.placedInPanel ||
                                               (state.frame.width > 0 && state.frame.height > 0);
                                    });
    std::vector<std::unique_ptr<Section>> kept;
    std::vector<QRect> places;
    for (const WindowState& state : docked)
    {
        // Drawn at its own frame it would lie over the panel's header or a
        // section until the panel places it, a turn of the loop later.
        if (placed && !state.placedInPanel)
        {
            // A section this window already had stays behind in m_sections and is deleted below.
            continue;
        }
        // Sections already moved to `kept` leave null pointers behind, hence the test before the
        // number is read.
        auto found = std::find_if(m_sections.begin(), m_sections.end(),
                                  [&state](const auto& section)
                                  { return section && section->number == state.number; });
        std::unique_ptr<Section> section;
        if (found != m_sections.end())
        {
            section = std::move(*found);
        }
        else
        {
            const auto window = HeadlessWindow::Find(std::to_string(state.number));
            // The lookup goes by text, so the number is compared again before a section is tied to
            // the window found.
            if (!window || window->GetNumber() != state.number)
            {
                continue;
            }
            section = std::make_unique<Section>(window, this);
        }
        section->Apply(state);
        kept.push_back(std::move(section));
        // The model's origin is the content's bottom left.
        const WindowFrame& frame = state.frame;
        // In a content 600 high, a frame at y 100 with height 150 has its top at 600 - 100 - 150 =
        // 350. Pushed together with `kept`, so both lists share their indices.
        places.emplace_back(static_cast<int>(frame.x),
                            static_cast<int>(contentHeight - frame.y - frame.height),
                            static_cast<int>(frame.width), static_cast<int>(frame.height));
    }
    // Sections of windows that left the panel go with their widgets.
    for (auto& gone : m_sections)
    {
        if (gone)
        {
            // Read before the reset, which destroys the section that holds the pointer.
            QWidget* frame = gone->frame;
            gone.reset();
            delete frame;
        }
    }
    m_sections = std::move(kept);
    if (!placed)
    {
        // Moved only when out of place: inserting a widget again lays out
        // every section anew.
        for (std::size_t index = 0; index < m_sections.size(); ++index)
        {
            QWidget* frame = m_sections[index]->frame;
            // indexOf gives -1 for a frame outside the layout, so new sections and those formerly
            // placed by frame are inserted here as well.
            if (m_layout->indexOf(frame) != static_cast<int>(index))
            {
                m_layout->insertWidget(static_cast<int>(index), frame);
            }
        }
        return QRect();
    }
    // Each at its frame, inside the rectangle they cover together.
    QRect bounds;
    for (const QRect& place : places)
    {
        // The first union with the null rectangle gives the place itself.
        bounds = bounds.united(place);
    }
    for (std::size_t index = 0; index < m_sections.size(); ++index)
    {
        QWidget* frame = m_sections[index]->frame;
        if (m_layout->indexOf(frame) >= 0)
        {
            // A frame left in the layout would have its geometry overwritten at the next layout
            // pass.
            m_layout->removeWidget(frame);
        }
        // Places are relative to the panel's content, the frames to this widget: tops at 350 and
        // 200 give bounds starting at 200 and frames at 150 and 0.
        frame->setGeometry(places[index].translated(-bounds.topLeft()));
    }
    return bounds;
}

std::vector<std::int64_t> QtDockedSections::Order() const
{
    std::vector<std::int64_t> order;
    for (const auto& section : m_sections)
    {
        order.push_back(section->number);
    }
    return order;
}

QWidget* QtDockedSections::SectionOf(std::int64_t number) const
{
    for (const auto& section : m_sections)
    {
        if (section->number == number)
        {
            return section->frame;
        }
    }
    return nullptr;
}

QWidget* QtDockedSections::WidgetOfView(std::uint64_t id) const
{
    for (const auto& section : m_sections)
    {
        if (QWidget* widget = section->WidgetOfView(id))
        {
            return widget;
        }
    }
    return nullptr;
}

void DropDockedSection(const QWidget* from, const std::shared_ptr<HeadlessWindow>& docked,
                       const QPoint& global)
{
    if (!docked || docked->GetDockPanel() == 0)
    {
        return;
    }
    const std::int64_t panelNumber = docked->GetDockPanel();
    const auto panel = HeadlessWindow::Find(std::to_string(panelNumber));
    if (!panel || panel->GetNumber() != panelNumber)
    {
        return;
    }
    // The y is measured from the top of the panel body that holds the
    // header (the window's top without one).
    const QWidget* origin = from->window();
    // Starts at `from` itself and stops at the nearest match, so a panel body further out does not
    // count.
    for (const QWidget* above = from; above; above = above->parentWidget())
    {
        if (above->objectName() == QLatin1String(QtDockedSections::kPanelBodyName))
        {
            origin = above;
            break;
        }
    }
    // Counts downwards, unlike the model's frames; a point above the top counts as 0.
    const double y = std::max(0, origin->mapFromGlobal(global).y());
    panel->Drop(docked->GetNumber(), y);
}

}  // namespace klplatform
