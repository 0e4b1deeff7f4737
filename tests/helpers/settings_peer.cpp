// The second process of the settings restart tests: "write" stores values in
// the user and machine domains under $KL_HOME and exits; "read" loads both
// domains afresh and prints the values, one per line; "read-logged" does the
// same with the logger on (its file in the log folder under $KL_HOME).

#include <cstdio>
#include <cstring>
#include <string>

#include "core/identity/ProductEdition.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "settings/classes/MachineSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/storage/ProcessSituation.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

namespace k = klshared::UserSettingsKeys;
namespace m = klnetwork::MachineSettingsKeys;

std::string Joined(const std::vector<std::wstring>& texts)
{
    std::string joined;
    for (const std::wstring& text : texts)
    {
        joined += (joined.empty() ? "" : "|") + klhelper::WStringToUtf8(text);
    }
    return joined;
}

int Write()
{
    kltest::TestUserSettings user;
    if (!user.LoadUserSettings())
    {
        return 2;
    }
    user.SetProperty(k::LastSelectedTab, 4, false, klhelper::ChangedByUser);
    user.SetProperty(k::MultiMedia_AudioAGCTarget, 8000, false, klhelper::ChangedByUser);
    user.SetProperty(k::PresentationPassword, L"meeting secret", false, klhelper::ChangedByUser);

    klnetwork::MachineSettings machine;
    if (!machine.LoadMachineSettings(0, 0))
    {
        return 3;
    }
    machine.SetProperty(m::UsageEnvironment, 7, false, klhelper::ChangedByUser);
    machine.SetProperty(m::LastMACUsed, std::vector<std::wstring>{L"0a1b2c3d4e5f"}, false,
                        klhelper::ChangedByUser);
    return 0;
}

int Read()
{
    kltest::TestUserSettings user;
    klnetwork::MachineSettings machine;
    if (!user.LoadUserSettings() || !machine.LoadMachineSettings(0, 0))
    {
        return 2;
    }
    std::printf(
        "%d\n%d\n%s\n%d\n%s\n", user.GetInt(k::LastSelectedTab),
        user.GetInt(k::MultiMedia_AudioAGCTarget),
        klhelper::WStringToUtf8(user.GetString(k::PresentationPassword)).c_str(),
        machine.GetInt(m::UsageEnvironment),
        Joined(boost::get<std::vector<std::wstring>>(machine.GetPropertyValue(m::LastMACUsed)))
            .c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    klhelper::ProcessSituation::OverrideRoot(false);
    klhelper::ProcessSituation::SetRunningAsAgent(false);
    klhelper::SetEdition(2);
    if (argc == 2 && std::strcmp(argv[1], "write") == 0)
    {
        return Write();
    }
    if (argc == 2 && std::strcmp(argv[1], "read") == 0)
    {
        return Read();
    }
    if (argc == 2 && std::strcmp(argv[1], "read-logged") == 0)
    {
        klhelper::CLogging::Instance().SetLogLevel(klhelper::LogLevelInfo);
        klhelper::CLogging::Instance().SetLoggingEnabled(true);
        const int status = Read();
        klhelper::CLogging::Instance().SetLoggingEnabled(false);
        return status;
    }
    std::fprintf(stderr, "usage: settings_peer write|read|read-logged\n");
    return 1;
}
