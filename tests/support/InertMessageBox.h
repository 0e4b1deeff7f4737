#pragma once

#include "settings/records/IMessageBox.h"

namespace kltest
{

// A message box that records nothing and shows nothing; tests derive from it
// and replace what they observe.
class InertMessageBox : public klshared::IMessageBox
{
public:
    void SetTitle(const std::wstring&) override {}
    void SetTitleID(const std::wstring&) override {}
    void SetMessage(const std::wstring&) override {}
    void SetMessageID(const std::wstring&) override {}
    void SetReplacements(const std::vector<std::wstring>&) override {}
    void AddReplacement(const std::wstring&) override {}
    void SetIcon(int) override {}
    void SetButton1(const std::wstring&, ButtonCallback) override {}
    void SetButton1ID(const std::wstring&, ButtonCallback) override {}
    void SetButton2(const std::wstring&, ButtonCallback) override {}
    void SetButton2ID(const std::wstring&, ButtonCallback) override {}
    void SetButton3(const std::wstring&, ButtonCallback) override {}
    void SetButton3ID(const std::wstring&, ButtonCallback) override {}
    void SetButton4(const std::wstring&, ButtonCallback) override {}
    void SetButton4ID(const std::wstring&, ButtonCallback) override {}
    void SetFocusButton(int) override {}
    void SetExtraValue(int) override {}
    void SetSuppressionKey(const std::wstring&) override {}
    void SetSuppressionButton(const std::wstring&, bool) override {}
    void SetDefaultTimer(MessageBoxButton) override {}
    void SetTimer(int, MessageBoxButton) override {}
    void SetBlockRemoteInput(bool) override {}
    void SetSound(int) override {}
    void Show() override {}
    MessageBoxButton ShowModal() override { return kNoAnswer; }
    void ShowModalAsync(ResultCallback) override {}
    void Close() override {}
    bool IsVisible() const override { return false; }
};

}  // namespace kltest
