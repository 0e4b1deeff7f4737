#include "gui/mainwindow/dialogs/accesscontrol/AccessControlDetailsBaseController.h"

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/AccessControlWrapper.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace
{

constexpr double kWindowWidth = 620;
constexpr double kCaptionHeight = 40;
constexpr double kRowHeight = 30;
constexpr double kButtonStrip = 64;
constexpr double kTitleWidth = 350;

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
    window->SetFrame({0, 0, kWindowWidth, kDialogMargin + kCaptionHeight + kButtonStrip});
    m_captionView = std::make_shared<klplatform::TextView>("Caption");
    m_captionView->SetWraps(true);
    window->GetContentView()->AddSubview(m_captionView);
}

AccessControlDetailsBaseController::~AccessControlDetailsBaseController()
{
    // The pop-ups outlive the controller in the window's views.
    for (const auto& view : m_rowViews)
    {
        if (const auto popUp = std::dynamic_pointer_cast<klplatform::PopUpView>(view))
        {
            popUp->SetChoiceHandler(nullptr);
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
    for (const auto& view : m_rowViews)
    {
        view->RemoveFromSuperview();
    }
    m_rowViews.clear();
    // The window is as tall as its rows, its top edge where it was. The
    // table's two columns lie at frames (origin bottom left), the titles on
    // the left, the values right of the widest title.
    const auto& window = GetWindow();
    const auto content = window->GetContentView();
    klplatform::WindowFrame frame = window->GetFrame();
    const double height = kDialogMargin + kCaptionHeight + kButtonStrip +
                          kRowHeight * static_cast<double>(m_entries.size());
    frame.y += frame.height - height;
    frame.height = height;
    window->SetFrame(frame);
    constexpr int kAlongTheTop = klplatform::kViewMinYMargin;
    const double top = height - kDialogMargin;
    m_captionView->SetFrame({kDialogMargin, top - kCaptionHeight + 8,
                             kWindowWidth - 2 * kDialogMargin, kCaptionHeight - 8});
    m_captionView->SetAutoresizingMask(kAlongTheTop | klplatform::kViewWidthSizable);
    const bool viewOnly = IsViewOnly();
    const double valueX = kDialogMargin + kTitleWidth + 8;
    const double valueWidth = kWindowWidth - kDialogMargin - valueX;
    const auto place = [&](const std::shared_ptr<klplatform::HeadlessView>& view,
                           const klplatform::WindowFrame& at)
    {
        view->SetFrame(at);
        view->SetAutoresizingMask(kAlongTheTop);
        content->AddSubview(view);
        m_rowViews.push_back(view);
    };
    for (std::size_t index = 0; index < m_entries.size(); ++index)
    {
        const AccessControlDetailsEntry& entry = *m_entries[index];
        const double y = top - kCaptionHeight - kRowHeight * static_cast<double>(index + 1);
        place(std::make_shared<klplatform::TextView>("", Utf8(entry.GetTitle())),
              {kDialogMargin, y + 4, kTitleWidth, kRowHeight - 8});
        if (viewOnly)
        {
            // Read-only: the value as centred text.
            auto value = std::make_shared<klplatform::TextView>(Utf8(entry.GetTitle()),
                                                                Utf8(entry.GetValueString()));
            value->SetAlignment(klplatform::ViewAlignment::Centre);
            place(value, {valueX, y + 4, valueWidth, kRowHeight - 8});
            continue;
        }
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
        place(value, {valueX, y + 2, valueWidth, kRowHeight - 4});
    }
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
