#include "app/environment/ProcessEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/environment/CrashReporterInformation.h"
#include "core/errors/CException.h"
#include "core/system/RootUser.h"
#include "platform/process/CrashReporterAnnotation.h"
#include "settings/store/PropertyFlags.h"
#include "settings/store/Settings.h"
#include "tests/app/support/ProcessSetup.h"

namespace
{

TEST(ProcessEnvironmentTest, ModuleAndAgentFromTheArguments)
{
    kltest::ProcessSetup setup;
    struct Case
    {
        std::vector<std::string> arguments;
        std::uint32_t module;
        bool agent;
    } cases[] = {
        {{"-Module", "PM"}, 10, false},
        {{"-Module", "Full", "-RunAsAgent", "YES"}, 1, true},
        {{"-RunAsAgent", "yes", "-Module", "Host"}, 4, true},
        {{"-Module", "PH", "-RunAsAgent", "NO"}, 2, false},
        {{"-Module", "pm", "-RunAsAgent", "1"}, 0, true},
        {{"-Module", "Other", "-RunAsAgent", "0"}, 0, false},
        {{"-Module"}, 0, false},
        {{"-RunAsAgent"}, 0, false},
        {{"-Module", "PH", "-Module", "PM"}, 10, false},
        {{}, 0, false},
    };
    for (const Case& c : cases)
    {
        std::string name;
        for (const std::string& argument : c.arguments)
        {
            name += argument + " ";
        }
        SCOPED_TRACE(name);
        setup.SetArguments(c.arguments);
        EXPECT_EQ(c.module, ProcessEnvironment::ModuleFromArguments());
        EXPECT_EQ(c.agent, ProcessEnvironment::IsAgent());
        EXPECT_EQ(c.agent, IsRunningAsAgent());
    }
    EXPECT_EQ(klhelper::IsRootUser(), ProcessEnvironment::IsRunningInSystemAccount());
}

TEST(ProcessEnvironmentTest, PermanentPasswordStoredOrNot)
{
    auto settings = std::make_shared<klhelper::Settings>(
        klhelper::kMachineSettingsKind,
        std::vector<std::shared_ptr<klhelper::ISettingsConverter>>{});
    settings->RegisterProperty(L"PermanentPassword", klhelper::ByteArrayTuple(), 0x40000609,
                               klhelper::ValueTypeByteArray);
    EXPECT_FALSE(HasPermanentPassword(settings));
    settings->SetProperty(L"PermanentPassword", klhelper::ByteArrayTuple::Copy("pw", 2), true,
                          klhelper::ChangedByLogic);
    EXPECT_TRUE(HasPermanentPassword(settings));
    EXPECT_FALSE(HasPermanentPassword(nullptr));
}

std::string Annotation()
{
    const char* text = *klplatform::CrashReporterInfoSymbol();
    return text != nullptr ? text : "";
}

std::string LanguagesLine(const std::string& annotation)
{
    const std::size_t at = annotation.find("Languages:");
    return at == std::string::npos ? std::string()
                                   : annotation.substr(at, annotation.find('\n', at) - at);
}

TEST(ProcessEnvironmentTest, TheCrashAnnotationDescribesTheProcess)
{
    kltest::ProcessSetup setup;
    setup.ClearLanguages();
    setup.SetArguments({"-AppleLanguages", "(de, en, fr, it, es)"});

    CrashReporterInformation::SetDefaultCrashReporterInfo();
    const std::string launch = Annotation();
    EXPECT_EQ("Languages:             (de, en, fr)", LanguagesLine(launch));
    EXPECT_NE(std::string::npos, launch.find("KL_Version:            10.0.41404\n"));
    const std::string daemon = klhelper::IsRootUser() ? "Yes" : "No";
    EXPECT_NE(std::string::npos, launch.find("Daemon:                " + daemon + "\n"));
    ASSERT_GE(launch.size(), 26u);
    EXPECT_EQ("Shutdown:              No", launch.substr(launch.size() - 25));

    CrashReporterInformation::SetShutDownCrashReporterInfo();
    const std::string shutdown = Annotation();
    EXPECT_EQ(launch.substr(0, launch.size() - 2) + "Yes", shutdown);

    setup.SetArguments({"-AppleLanguages", "()"});
    CrashReporterInformation::SetDefaultCrashReporterInfo();
    EXPECT_EQ("Languages:             ()", LanguagesLine(Annotation()));

    setup.SetArguments({"-RunAsAgent", "YES"});
    CrashReporterInformation::SetDefaultCrashReporterInfo();
    EXPECT_EQ("", LanguagesLine(Annotation())) << "no language list, no line";
    EXPECT_NE(std::string::npos, Annotation().find("Daemon:                Yes\n"));
}

TEST(ProcessEnvironmentTest, AnEmptyAnnotationLeavesTheLastOne)
{
    CrashReporterInformation::SetCrashReporterInfoString("first");
    CrashReporterInformation::SetCrashReporterInfoString("");
    EXPECT_EQ("first", Annotation());
}

}  // namespace
