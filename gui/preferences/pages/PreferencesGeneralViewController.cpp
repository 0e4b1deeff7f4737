#include "gui/preferences/pages/PreferencesGeneralViewController.h"

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/proxy/ProxyDialogController.h"
#include "gui/preferences/pages/PreferenceRowView.h"
#include "gui/preferences/pages/PreferencesPageValues.h"
#include "gui/preferences/properties/PreferencesObjectProperty.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{
namespace
{
}  // namespace

PreferencesGeneralViewController::PreferencesGeneralViewController(
    std::shared_ptr<KLUserDefaults> defaults)
    : PreferencesBaseViewController(LocalisedText(L"IDS_OPTIONS_TAB_GENERAL"),
                                    "preferences_general", std::move(defaults))
{
}

PreferencesGeneralViewController::~PreferencesGeneralViewController() = default;

void PreferencesGeneralViewController::AddProxyButton()
{
    auto button =
        std::make_shared<klplatform::ButtonView>(LocalisedText(L"IDS_PROXY_SETTINGS") + "…");
    button->SetAction([this] { ClickProxySettings(); });
    GetView()->AddArranged(button);
}

void PreferencesGeneralViewController::ClickProxySettings()
{
    const std::int64_t parent = m_windowNumber ? m_windowNumber() : 0;
    if (parent == 0 || m_proxyDialog)
    {
        return;
    }
    m_proxyDialog = std::make_shared<ProxyDialogController>();
    m_proxyDialog->WindowDidLoad();
    // The sheet's end lets go of the dialog.
    m_proxyDialog->BeginSheet(parent, [this](int) { m_proxyDialog.reset(); });
}

PreferencesGeneralPHPMViewController::PreferencesGeneralPHPMViewController(
    std::shared_ptr<KLUserDefaults> defaults)
    : PreferencesGeneralViewController(std::move(defaults)),
      m_loggingEnabledProperty(std::make_shared<PreferencesObjectProperty>(
          L"Logging", PreferencesBaseProperty::kDefaultPriority, false, std::wstring(),
          SharedDefaults()))
{
}

void PreferencesGeneralPHPMViewController::RegisterProperties()
{
    AddProperty(m_loggingEnabledProperty);
    m_loggingBox =
        std::make_shared<klplatform::CheckBoxView>("", LocalisedText(L"IDS_OPTIONS_LOGGING"));
    const auto property = m_loggingEnabledProperty;
    m_loggingBox->SetToggleHandler(
        [property](bool on)
        { property->SetPropertyValue(NumberLike(property->PropertyValue(), on)); });
    const auto box = m_loggingBox;
    AddRow(property, LocalisedText(L"IDS_OPTIONS_LOGGING_LABEL"), box,
           [property, box] { box->SetChecked(WholeNumberOf(property->PropertyValue()) != 0); });
    auto showLogs =
        std::make_shared<klplatform::ButtonView>(LocalisedText(L"IDS_OPTIONS_SHOW_LOG_FILES"));
    showLogs->SetAction([this] { ShowLogFiles(); });
    GetView()->AddArranged(showLogs);
    AddProxyButton();
    AddColonToLabels(*GetView());
}

void PreferencesGeneralPHPMViewController::ShowLogFiles()
{
    NotificationUserInfo info;
    NotificationCenter::DefaultCenter().Post(kShowLogFilesNotification, info);
}

}  // namespace klgui
