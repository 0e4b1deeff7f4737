#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "gui/preferences/pages/PreferencesBaseViewController.h"

namespace klplatform
{
class CheckBoxView;
}

class PreferencesObjectProperty;

namespace klgui
{

class ProxyDialogController;

// The General page: its Proxy settings button opens the proxy dialog as a
// sheet on the options window. Main thread.
class PreferencesGeneralViewController : public PreferencesBaseViewController
{
public:
    // The options window's number, for the sheet; 0 while it has none.
    using WindowNumber = std::function<std::int64_t()>;

    explicit PreferencesGeneralViewController(std::shared_ptr<KLUserDefaults> defaults = nullptr);
    ~PreferencesGeneralViewController() override;

    std::string TabIdentifier() const override { return kPreferenceTabGeneral; }
    void SetWindowNumber(WindowNumber number) { m_windowNumber = std::move(number); }
    void ClickProxySettings();

protected:
    void AddProxyButton();

private:
    WindowNumber m_windowNumber;
    std::shared_ptr<ProxyDialogController> m_proxyDialog;
};

// The General page of this edition: logging to the log file on or off,
// and a button that opens the log files. Main thread.
class PreferencesGeneralPHPMViewController : public PreferencesGeneralViewController
{
public:
    static constexpr const char* kShowLogFilesNotification = "MainWindowShowLogFilesNotification";

    explicit PreferencesGeneralPHPMViewController(
        std::shared_ptr<KLUserDefaults> defaults = nullptr);

    void RegisterProperties() override;
    void ShowLogFiles();

    const std::shared_ptr<PreferencesObjectProperty>& LoggingEnabledProperty() const
    {
        return m_loggingEnabledProperty;
    }

private:
    std::shared_ptr<PreferencesObjectProperty> m_loggingEnabledProperty;
    std::shared_ptr<klplatform::CheckBoxView> m_loggingBox;
};

}  // namespace klgui
