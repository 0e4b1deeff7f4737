#include "gui/mainwindow/dialogs/accesscontrol/AccessControlDetailsBaseController.h"

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/AccessControlWrapper.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace
{

constexpr double kWindowWidth = 460;
constexpr double kCaptionHeight = 48;
constexpr double kRowHeight = 30;
constexpr double kButtonStrip = 64;
constexpr double kTitleWidth = 230;

std::string Utf8(const std::wstring& text)
{
    return klhelper::WStringToUtf8(text);
}

}  // namespace

AccessControlDetailsBaseController::AccessControlDetailsBaseController()
    : DialogBaseWindowController(Utf8(TranslateStringID(L"IDS_ACCESS_DETAILS_TITLE")))
{
    const auto& window = GetWindow();
    window->SetButtons(
        {{Utf8(TranslateStringID(L"IDS_CANCEL")), "\x1b", true, [this] { CloseDialogCancel(); }},
         {Utf8(TranslateStringID(L"IDS_OK")), "\r", true, [this] { CloseDialogOK(); }}});
    window->SetFrame({0, 0, kWindowWidth, kCaptionHeight + kButtonStrip});
    const auto stack = AddDialogStack(*window);
    m_captionView = std::make_shared<klplatform::TextView>("Caption");
    m_captionView->SetWraps(true);
    stack->AddArranged(m_captionView, klplatform::ViewAlignment::Fill);
    m_table = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 4);
    stack->AddArranged(m_table, klplatform::ViewAlignment::Fill);
}

AccessControlDetailsBaseController::~AccessControlDetailsBaseController()
{
    // The pop-ups outlive the controller in the window's views.
    for (const auto& row : m_rows)
    {
        for (const auto& view : row->GetSubviews())
        {
            if (const auto popUp = std::dynamic_pointer_cast<klplatform::PopUpView>(view))
            {
                popUp->SetChoiceHandler(nullptr);
            }
        }
    }
}

bool AccessControlDetailsBaseController::IsViewOnly() const
{
    const AccessControlWrapping* accessControl = GetAccessControl();
    return !accessControl || !accessControl->IsCustom();
}

std::wstring AccessControlDetailsBaseController::ObjectValue(const std::string& column,
                                                             std::size_t row) const
{
    if (row >= m_entries.size())
    {
        return std::wstring();
    }
    if (column == kTitleColumn)
    {
        return m_entries[row]->GetTitle();
    }
    if (column == kValueColumn)
    {
        return m_entries[row]->GetValueString();
    }
    return std::wstring();
}

void AccessControlDetailsBaseController::SetObjectValue(const std::string& column, std::size_t row,
                                                        int index)
{
    if (column != kValueColumn || row >= m_entries.size() || index < 0)
    {
        return;
    }
    const auto& choices = m_entries[row]->GetPossibleValues();
    if (static_cast<std::size_t>(index) < choices.size())
    {
        m_entries[row]->SetValueString(choices[static_cast<std::size_t>(index)]);
    }
}

void AccessControlDetailsBaseController::CloseDialogOK()
{
    if (!IsViewOnly())
    {
        for (const auto& entry : m_entries)
        {
            entry->WriteToAccessControl();
        }
    }
    DialogBaseWindowController::CloseDialogOK();
}

void AccessControlDetailsBaseController::AccessControlChanged()
{
    m_caption = CaptionForAccessControl();
    m_captionView->SetText(Utf8(m_caption));
    m_entries = CreateEntries();
    BuildRows();
}

void AccessControlDetailsBaseController::BuildRows()
{
    for (const auto& row : m_rows)
    {
        row->RemoveFromSuperview();
    }
    m_rows.clear();
    const bool viewOnly = IsViewOnly();
    for (std::size_t index = 0; index < m_entries.size(); ++index)
    {
        const AccessControlDetailsEntry& entry = *m_entries[index];
        auto row = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 8);
        auto title = std::make_shared<klplatform::TextView>("", Utf8(entry.GetTitle()));
        title->SetFrame({0, 0, kTitleWidth, kRowHeight - 6});
        row->AddArranged(title);
        if (viewOnly)
        {
            // Read-only: the value as centred text.
            auto value = std::make_shared<klplatform::TextView>(Utf8(entry.GetTitle()),
                                                                Utf8(entry.GetValueString()));
            value->SetAlignment(klplatform::ViewAlignment::Centre);
            row->AddArranged(value, klplatform::ViewAlignment::Fill);
        }
        else
        {
            auto value = std::make_shared<klplatform::PopUpView>(Utf8(entry.GetTitle()));
            std::vector<std::string> items;
            for (const auto& choice : entry.GetPossibleValues())
            {
                items.push_back(Utf8(choice));
            }
            value->SetItems(std::move(items));
            const std::size_t selected = entry.SelectedIndex();
            value->SetSelected(
                selected == AccessControlDetailsEntry::kNotFound ? -1 : static_cast<int>(selected));
            value->SetChoiceHandler([this, index](int choice)
                                    { SetObjectValue(kValueColumn, index, choice); });
            row->AddArranged(value, klplatform::ViewAlignment::Fill);
        }
        m_table->AddArranged(row, klplatform::ViewAlignment::Fill);
        m_rows.push_back(std::move(row));
    }
    // The window is as tall as its rows; its top edge stays where it was.
    const auto& window = GetWindow();
    klplatform::WindowFrame frame = window->GetFrame();
    const double height =
        kCaptionHeight + kButtonStrip + kRowHeight * static_cast<double>(m_entries.size());
    frame.y += frame.height - height;
    frame.height = height;
    window->SetFrame(frame);
}

void AccessControlDetailsCommonController::SetAccessControl(
    const AccessControlWrapper& accessControl)
{
    m_accessControl = std::make_shared<AccessControlWrapper>(accessControl);
    AccessControlChanged();
}

const AccessControlWrapping* AccessControlDetailsCommonController::GetAccessControl() const
{
    return m_accessControl.get();
}

AccessControlDetailsEntries AccessControlDetailsCommonController::CreateEntries()
{
    AccessControlDetailsEntries entries;
    if (!m_accessControl)
    {
        return entries;
    }
    entries.push_back(AllowPartnerViewDesktopEntry::EntryWithAccessControl(m_accessControl));
    entries.push_back(AllowRemoteControlEntry::EntryWithAccessControl(m_accessControl));
    entries.push_back(AllowFileTransferEntry::EntryWithAccessControl(m_accessControl));
    entries.push_back(DisableRemoteInputEntry::EntryWithAccessControl(m_accessControl));
    entries.push_back(ControlRemoteKolmarinthEntry::EntryWithAccessControl(m_accessControl));
    entries.push_back(AllowFileTransferWidgetEntry::EntryWithAccessControl(m_accessControl));
    if (m_accessControl->IsServer())
    {
        entries.push_back(ChangeDirectionAllowedEntry::EntryWithAccessControl(m_accessControl));
    }
    return entries;
}

std::wstring AccessControlDetailsCommonController::CaptionForAccessControl() const
{
    if (!IsViewOnly())
    {
        return TranslateStringID(L"IDS_ACCESS_CONTROL_EDIT_DESCRIPTION");
    }
    switch (m_accessControl ? m_accessControl->GetAccessControlType() : 0u)
    {
        case 0:
            return TranslateStringID(L"IDS_ACCESS_DETAILS_CAPTION_FULLACCESS");
        case 1:
            return TranslateStringID(L"IDS_ACCESS_DETAILS_CAPTION_CONFIRMALL");
        case 2:
            return TranslateStringID(L"IDS_ACCESS_DETAILS_CAPTION_VIEWANDSHOW");
        default:
            break;
    }
    // Profiles above 10 keep the caption they had.
    return m_accessControl->GetAccessControlType() > 10 ? GetDescriptionCaptionValue()
                                                        : std::wstring();
}

}  // namespace klgui
