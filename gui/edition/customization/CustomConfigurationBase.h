#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "gui/edition/customization/CustomPropertyDefinition.h"
#include "gui/edition/customization/ICustomConfiguration.h"

namespace klcustomizable
{

// What every stored configuration shares: its folder, its validity and the
// tables of property definitions, and the deletion and copying of its
// files. Main thread.
class CustomConfigurationBase : public ICustomConfiguration
{
public:
    // Waits between two attempts of Delete and Update; tests replace it.
    using Pause = std::function<void(std::chrono::milliseconds)>;

    explicit CustomConfigurationBase(std::wstring folder);
    CustomConfigurationBase(const CustomConfigurationBase&) = delete;
    CustomConfigurationBase& operator=(const CustomConfigurationBase&) = delete;

    // True when every file was removed or already absent; at most three
    // attempts, each failed one followed by a pause of 500 ms.
    bool Delete() override;
    // True when every file was copied or, where this configuration lacks
    // it, removed from the target (an older logo must not outlive a
    // configuration without one); retried as Delete.
    bool Update(const std::wstring& targetFolder) override;
    std::wstring GetConfigurationFolder() const override { return m_folder; }
    std::wstring GetLogoFilePath() const override;
    std::wstring GetDisclaimerFilePath() const override;

    void SetPauseForTests(Pause pause) { m_pause = std::move(pause); }

    static constexpr int kAttempts = 3;
    static constexpr std::chrono::milliseconds kPauseBetweenAttempts{500};

protected:
    // The folder joined with a file name.
    std::wstring FilePath(const std::wstring& name) const;

    std::wstring m_folder;
    bool m_valid = false;
    std::map<int, std::shared_ptr<CustomPropertyDefinition<bool>>> m_boolDefinitions;
    std::map<int, std::shared_ptr<CustomPropertyDefinition<int>>> m_intDefinitions;
    std::map<int, std::shared_ptr<CustomPropertyDefinition<std::wstring>>> m_stringDefinitions;

private:
    // Runs `attempt` up to kAttempts times until it succeeds; `failureText`
    // is logged with the error of each failed attempt.
    bool Retry(const std::function<void()>& attempt, const wchar_t* failureText);

    Pause m_pause;
};

}  // namespace klcustomizable
