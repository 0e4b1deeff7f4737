#include "gui/widgets/sessionlist/views/KLWidgetSessionListParticipantBaseController.h"

#include <utility>

#include "core/text/TextConversion.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListEntry.h"

namespace klgui
{

namespace session_list_row
{
constexpr double kSpacing = 4;
}  // namespace session_list_row

std::string SessionListRowName(const KLWidgetSessionListEntry& object)
{
    return klhelper::ToUtf8(object.IsPending() ? object.GetPendingParticipantName()
                                               : object.GetParticipantName());
}

KLWidgetSessionListParticipantBaseController::RowView::RowView()
    : StackView(klplatform::StackAxis::Horizontal, session_list_row::kSpacing)
{
}

void KLWidgetSessionListParticipantBaseController::RowView::SetLineSource(LineSource source)
{
    {
        const auto lock = ViewTreeLock();
        m_line = std::move(source);
    }
    StateChanged();
}

void KLWidgetSessionListParticipantBaseController::RowView::AddPrinted(
    const std::shared_ptr<klplatform::HeadlessView>& view)
{
    const auto lock = ViewTreeLock();
    m_printed.push_back(view);
}

void KLWidgetSessionListParticipantBaseController::RowView::SetMouseHandlers(
    std::function<void(bool over)> over, std::function<bool()> click)
{
    const auto lock = ViewTreeLock();
    m_over = std::move(over);
    m_click = std::move(click);
}

void KLWidgetSessionListParticipantBaseController::RowView::SetColours(std::string fill,
                                                                       std::string border)
{
    {
        const auto lock = ViewTreeLock();
        if (m_fill == fill && m_border == border)
        {
            return;
        }
        m_fill = std::move(fill);
        m_border = std::move(border);
    }
    StateChanged();
}

std::optional<std::pair<std::string, std::string>>
KLWidgetSessionListParticipantBaseController::RowView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    if (!m_line)
    {
        return std::nullopt;
    }
    return m_line();
}

void KLWidgetSessionListParticipantBaseController::RowView::AppendPrintedLines(
    std::vector<std::pair<std::string, std::string>>& lines) const
{
    const auto lock = ViewTreeLock();
    if (IsHidden())
    {
        return;
    }
    if (auto line = PrintedLine())
    {
        lines.push_back(std::move(*line));
    }
    // The picture and the name are in the row's line already.
    for (const auto& weak : m_printed)
    {
        if (const auto view = weak.lock())
        {
            view->AppendPrintedLines(lines);
        }
    }
}

void KLWidgetSessionListParticipantBaseController::RowView::Describe(
    klplatform::ViewDescription& description) const
{
    StackView::Describe(description);
    description.fill = m_fill;
    description.border = m_border;
}

void KLWidgetSessionListParticipantBaseController::RowView::MouseEntered()
{
    std::function<void(bool)> over;
    {
        const auto lock = ViewTreeLock();
        over = m_over;
    }
    if (over)
    {
        over(true);
    }
}

void KLWidgetSessionListParticipantBaseController::RowView::MouseExited()
{
    std::function<void(bool)> over;
    {
        const auto lock = ViewTreeLock();
        over = m_over;
    }
    if (over)
    {
        over(false);
    }
}

bool KLWidgetSessionListParticipantBaseController::RowView::MouseClicked(
    const klplatform::ViewPoint&)
{
    std::function<bool()> click;
    {
        const auto lock = ViewTreeLock();
        click = m_click;
    }
    return click && click();
}

KLWidgetSessionListParticipantBaseController::KLWidgetSessionListParticipantBaseController()
    : m_view(std::make_shared<RowView>())
{
}

KLWidgetSessionListParticipantBaseController::~KLWidgetSessionListParticipantBaseController()
{
    if (m_object)
    {
        m_object->SetChangeHandler(nullptr);
    }
}

void KLWidgetSessionListParticipantBaseController::Build()
{
    const std::weak_ptr<KLWidgetSessionListParticipantBaseController> weak = shared_from_this();
    m_view->SetColours(kBoxColour, kBoxBorderColour);
    m_view->SetMouseHandlers(
        [weak](bool over)
        {
            if (const auto self = weak.lock())
            {
                self->MouseOverChanged(over);
            }
        },
        [weak]
        {
            const auto self = weak.lock();
            return self && self->RowClicked();
        });
    BuildRow(*m_view);
    m_view->SetLineSource(
        [weak]() -> std::pair<std::string, std::string>
        {
            const auto self = weak.lock();
            return self ? self->RowLine() : std::pair<std::string, std::string>();
        });
}

void KLWidgetSessionListParticipantBaseController::SetRepresentedObject(
    std::shared_ptr<KLWidgetSessionListEntry> object)
{
    if (m_object)
    {
        m_object->SetChangeHandler(nullptr);
    }
    m_object = std::move(object);
    if (m_object)
    {
        const std::weak_ptr<KLWidgetSessionListParticipantBaseController> weak = shared_from_this();
        m_object->SetChangeHandler(
            [weak]
            {
                if (const auto self = weak.lock())
                {
                    self->Refresh();
                }
            });
    }
    Refresh();
}

void KLWidgetSessionListParticipantBaseController::MouseOverChanged(bool over)
{
    m_mouseOver = over;
    if (over)
    {
        m_view->SetColours(kMouseOverFillColour, kMouseOverBorderColour);
    }
    else
    {
        m_view->SetColours(kBoxColour, kBoxBorderColour);
    }
}

}  // namespace klgui
