// The stored connection history as it reaches the interface: the first byte
// chooses the source. Even: the rest is the user's preference file (any
// bytes a damaged disk or another program may leave), loaded by the user
// settings. Odd: the rest is a run of settings commands of the service
// (the machine IDs are its setting). The two keys start empty on each input.
// Then the history store reads the settings. The account IDs must be exactly the texts that are a
// sign and decimal digits within the range of an int, in order, up to the first that is not; every
// machine ID must be found at its first position; and a store that goes away must leave its machine
// IDs in the setting.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/identity/ProductEdition.h"
#include "fuzz/FuzzSupport.h"
#include "gui/contacts/history/CConnectionHistory.h"
#include "session/helpers/SettingsHelpers.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/storage/ProcessSituation.h"
#include "settings/storage/StoragePlistOSX.h"
#include "tests/support/UserSettingsFixtures.h"

namespace fuzzconnectionhistory
{

constexpr const wchar_t* kMachineKey = L"ConnectionHistory";
constexpr const wchar_t* kAccountKey = klshared::UserSettingsKeys::Last_Account_Connections;

// The user's preference file under the run's own home; empty when the
// folders cannot be made.
const std::string& PreferenceFile()
{
    static const std::string path = []() -> std::string
    {
        const std::string home = klfuzz::PrivateRunFolder();
        if (home.empty() || setenv("KL_HOME", home.c_str(), 1) != 0)
        {
            return {};
        }
        klhelper::ProcessSituation::OverrideRoot(false);
        klhelper::ProcessSituation::SetRunningAsAgent(false);
        klhelper::SetEdition(2);
        const std::string folder = home + "/.config/kolmarinth";
        mkdir((home + "/.config").c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        static const std::string file =
            folder + "/" + klhelper::StoragePlistOSX::kApplicationId + ".plist";
        // The settings leave a lock file beside it, and keep an unreadable
        // file aside under another name.
        std::atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(std::string(klfuzz::PrivateRunFolder()) + "/.config",
                                            ignored);
            });
        return file;
    }();
    return path;
}

// Written aside and renamed over the file, as the store's own writers do, so
// that the settings' file cache sees a new file.
bool WritePreferenceFile(const std::uint8_t* data, std::size_t size)
{
    const std::string aside = PreferenceFile() + ".new";
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
        {
            return false;
        }
    }
    return std::rename(aside.c_str(), PreferenceFile().c_str()) == 0;
}

// An optional sign and at least one decimal digit, nothing else, within the
// range of an int.
std::optional<int> DecimalInt(const std::wstring& text)
{
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (!text.empty() && (text[0] == L'-' || text[0] == L'+'))
    {
        at = 1;
    }
    if (at == text.size())
    {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (; at < text.size(); ++at)
    {
        if (text[at] < L'0' || text[at] > L'9')
        {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (text[at] - L'0');
        if (magnitude > std::int64_t{1} << 31)
        {
            return std::nullopt;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX || value < INT32_MIN)
    {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::vector<int> MachineIDsOf(klhelper::ISettings& settings)
{
    const klhelper::PropertyValue value = settings.GetPropertyValue(kMachineKey);
    const auto* list = boost::get<std::vector<int>>(&value);
    return list ? *list : std::vector<int>();
}

}  // namespace fuzzconnectionhistory

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using klfuzz::Require;
    namespace f = fuzzconnectionhistory;
    klfuzz::SilenceLoggingOnce();
    if (size == 0 || f::PreferenceFile().empty())
    {
        return 0;
    }
    const bool fromFile = data[0] % 2 == 0;
    if (fromFile && !f::WritePreferenceFile(data + 1, size - 1))
    {
        return 0;
    }
    // One settings object for the run (making one costs more than the rest
    // of an input); the two keys start empty on every input.
    static const auto settings = std::make_shared<kltest::TestUserSettings>();
    for (const wchar_t* key : {f::kMachineKey, f::kAccountKey})
    {
        settings->SetProperty(key, settings->GetDefaultValue(key), true, klhelper::ChangedByLogic);
    }
    if (fromFile)
    {
        settings->LoadUserSettings();
    }
    else
    {
        klfuzz::ForEachCommandRecord(data + 1, size - 1, 64,
                                     [&](const klhelper::BCommand& command)
                                     {
                                         try
                                         {
                                             settings->SetPropertyFromCommand(command);
                                         }
                                         catch (const std::exception&)
                                         {
                                         }
                                     });
    }

    const std::vector<std::wstring> texts =
        klshared::GetStringListSetting(*settings, f::kAccountKey);
    std::vector<int> machineIDs;
    {
        klgui::CConnectionHistory history(settings);
        const std::vector<int>& accounts = history.AccountIDs();
        Require(accounts.size() <= texts.size());
        for (std::size_t i = 0; i < accounts.size(); ++i)
        {
            Require(f::DecimalInt(texts[i]) == accounts[i]);
        }
        Require(accounts.size() == texts.size() || !f::DecimalInt(texts[accounts.size()]));
        machineIDs = history.MachineIDs();
        Require(machineIDs == f::MachineIDsOf(*settings));
        for (std::size_t i = 0; i < machineIDs.size(); ++i)
        {
            const auto [found, position] = history.Contains(machineIDs[i]);
            Require(found && position <= i && machineIDs[position] == machineIDs[i]);
        }
        // Another value meanwhile, which the store's own list replaces.
        if (!machineIDs.empty())
        {
            settings->SetProperty(f::kMachineKey, std::vector<int>(), true,
                                  klhelper::ChangedByLogic);
        }
    }
    if (!machineIDs.empty())
    {
        Require(f::MachineIDsOf(*settings) == machineIDs);
    }
    return 0;
}
