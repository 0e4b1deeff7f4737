#include "app/environment/CrashReporterInformation.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/environment/ProcessEnvironment.h"
#include "app/environment/ProcessIdentity.h"
#include "app/environment/StandardUserDefaults.h"
#include "core/identity/ProductVersion.h"
#include "core/text/TextConversion.h"
#include "platform/process/CrashReporterAnnotation.h"

namespace
{

// The annotation symbol and the duplicate of the text it points at.
struct Annotation
{
    const char** const symbol = klplatform::CrashReporterInfoSymbol();
    std::mutex lock;
    char* current = nullptr;
};

Annotation& GetAnnotation()
{
    static Annotation annotation;
    return annotation;
}

std::string Line(const std::string& label, const std::string& value)
{
    std::string line = label;
    if (line.size() < 23)
    {
        line.append(23 - line.size(), ' ');
    }
    return line + value;
}

// The version text up to the module code.
std::string ShortVersion()
{
    const std::string version = klhelper::WStringToUtf8(klhelper::GetVersionString());
    return version.substr(0, version.find(' '));
}

}  // namespace

void CrashReporterInformation::SetCrashReporterInfoString(const std::string& text)
{
    Annotation& annotation = GetAnnotation();
    if (annotation.symbol == nullptr || text.empty())
    {
        return;
    }
    char* duplicate = ::strdup(text.c_str());
    if (duplicate == nullptr)
    {
        return;
    }
    char* previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(annotation.lock);
        *annotation.symbol = duplicate;
        previous = annotation.current;
        annotation.current = duplicate;
    }
    std::free(previous);
}

std::string CrashReporterInformation::BuildCrashReporterInfo(bool shuttingDown)
{
    std::vector<std::string> lines;
    if (const std::optional<std::string> model = KLHardwareInfo::Model())
    {
        lines.push_back(Line("Hardware_Model:", *model));
    }
    const std::string version = ShortVersion();
    if (!version.empty())
    {
        lines.push_back(Line("KL_Version:", version));
    }
    if (const std::optional<std::vector<std::wstring>> languages =
            StandardUserDefaults::AppleLanguages())
    {
        std::string joined;
        for (std::size_t i = 0; i < languages->size() && i < 3; ++i)
        {
            joined += (i == 0 ? "" : ", ") + klhelper::WStringToUtf8((*languages)[i]);
        }
        lines.push_back(Line("Languages:", "(" + joined + ")"));
    }
    const bool daemon = IsRunningAsAgent() || ProcessEnvironment::IsRunningInSystemAccount();
    lines.push_back(Line("Daemon:", daemon ? "Yes" : "No"));
    lines.push_back(Line("Shutdown:", shuttingDown ? "Yes" : "No"));

    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        text += (i == 0 ? "" : "\n") + lines[i];
    }
    return text;
}

void CrashReporterInformation::SetCrashReporterInfo(bool shuttingDown)
{
    SetCrashReporterInfoString(BuildCrashReporterInfo(shuttingDown));
}
