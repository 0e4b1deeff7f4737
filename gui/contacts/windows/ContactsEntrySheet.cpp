#include "gui/contacts/windows/ContactsEntrySheet.h"

#include <algorithm>
#include <utility>

#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace
{

constexpr double kEntrySheetWidth = 380;
// A caption and its field, and the room of the margins, the notice and the
// button row around them.
constexpr double kFieldRoom = 52;
constexpr double kFrameRoom = 120;

}  // namespace

ContactsEntrySheet::ContactsEntrySheet(std::string title, std::vector<Field> fields,
                                       std::string actTitle, Accept accept)
    : DialogBaseWindowController(std::move(title)),
      m_actTitle(std::move(actTitle)),
      m_accept(std::move(accept))
{
    const auto& window = GetWindow();
    window->SetFrame(
        {0, 0, kEntrySheetWidth, kFrameRoom + kFieldRoom * static_cast<double>(fields.size())});
    const auto stack = AddDialogStack(*window, 6);
    for (const Field& field : fields)
    {
        auto view = std::make_shared<klplatform::EditableFieldView>(field.name, field.secret);
        view->SetLabel(field.name);
        view->SetPlaceholder(field.placeholder);
        view->SetText(field.text);
        // Unnamed: the field prints.
        stack->AddArranged(std::make_shared<klplatform::TextView>("", field.name),
                           klplatform::ViewAlignment::Leading);
        stack->AddArranged(view, klplatform::ViewAlignment::Fill);
        m_fields.push_back(std::move(view));
    }
    m_notice = std::make_shared<klplatform::TextView>(kNotice);
    m_notice->SetTextColour("KLColorStausFailedColor");
    m_notice->SetWraps(true);
    m_notice->SetHidden(true);
    stack->AddArranged(m_notice, klplatform::ViewAlignment::Fill);
    if (!m_fields.empty())
    {
        window->SetInitialFirstResponder(m_fields.front());
    }
    window->SetButtons({{kCancel, "\x1b", true, [this] { CloseDialogCancel(); }},
                        {m_actTitle, "\r", true, [this] { CloseDialogOK(); }}});
}

void ContactsEntrySheet::Begin(std::int64_t parentWindow)
{
    BeginSheet(parentWindow, nullptr);
}

std::string ContactsEntrySheet::GetText(const std::string& field) const
{
    const auto found =
        std::find_if(m_fields.begin(), m_fields.end(),
                     [&field](const auto& view) { return view->GetName() == field; });
    return found == m_fields.end() ? std::string() : (*found)->GetText();
}

void ContactsEntrySheet::ClearField(const std::string& field)
{
    for (const auto& view : m_fields)
    {
        if (view->GetName() == field)
        {
            view->SetText("");
        }
    }
}

void ContactsEntrySheet::CloseDialogOK()
{
    Entries entries;
    for (const auto& view : m_fields)
    {
        entries[view->GetName()] = view->GetText();
    }
    // The action may let go of this sheet.
    const auto keepAlive = shared_from_this();
    const std::string refusal = m_accept ? m_accept(entries) : std::string();
    m_notice->SetText(refusal);
    m_notice->SetHidden(refusal.empty());
    if (refusal.empty())
    {
        DialogBaseWindowController::CloseDialogOK();
    }
}

}  // namespace klgui
