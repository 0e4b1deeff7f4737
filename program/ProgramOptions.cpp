#include "program/ProgramOptions.h"

#include <string>

#include "app/utilities/system/GUIEnvironment.h"
#include "core/text/TextConversion.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klapp
{

namespace
{

constexpr const char* kProgramName = "kolmarinth";
// The exit status of a command line that cannot be run, as getopt-style
// programs use it.
constexpr int kUsageStatus = 2;
// The options' texts start in one column, after the longest name.
constexpr std::size_t kNameColumn = 13;

struct Option
{
    const char* name;
    const char* help;
};

constexpr Option kOptions[] = {
    {"--headless", "print the windows on the terminal, also on a desktop (as KL_HEADLESS=1)"},
    {"--help", "print this text and end"},
    {"--version", "print the version and end"},
};

bool IsKnownOption(const std::string& argument)
{
    for (const Option& option : kOptions)
    {
        if (argument == option.name)
        {
            return true;
        }
    }
    return false;
}

std::string VersionText()
{
    return std::string(kProgramName) + " " +
           klhelper::WStringToUtf8(GUIEnvironment::BundleVersion()) + "\n";
}

void PrintUsage(std::ostream& out)
{
    out << "Usage: " << kProgramName << " [option ...] [-Key value ...] [URL]\n\nOptions:\n";
    for (const Option& option : kOptions)
    {
        const std::string name = option.name;
        out << "  " << name << std::string(kNameColumn - name.size(), ' ') << option.help << "\n";
    }
    out << "\nSettings for this run only (not stored):\n"
           "  -Key value  a boolean (YES or NO), whole number or text setting, e.g.\n"
           "              -General_DirectLAN YES; a pair that names no such setting or\n"
           "              whose value does not fit it is refused on standard error\n"
           "\nLines on standard input act as the user; a line that does nothing says why:\n";
    for (const std::string& line : klplatform::WindowCommandVerbUsages())
    {
        out << "  " << line << "\n";
    }
    // Those verbs are registered by the objects that run them, which a run
    // that only prints its usage never makes.
    out << "The running application adds the verbs of the clipboard, the notifications and the\n"
           "account windows; the README's table lists every verb.\n";
}

}  // namespace

std::optional<int> HandleProgramOptions(int argc, const char* const* argv, std::ostream& out,
                                        std::ostream& err)
{
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.rfind("--", 0) != 0)
        {
            // A setting's value follows its name, whatever it looks like.
            if (argument.size() > 1 && argument[0] == '-')
            {
                ++i;
            }
            continue;
        }
        if (!IsKnownOption(argument))
        {
            err << kProgramName << ": unknown argument \"" << argument
                << "\"; options: --headless, --help, --version (" << kProgramName
                << " --help for the usage)\n";
            return kUsageStatus;
        }
        help = help || argument == "--help";
        version = version || argument == "--version";
    }
    if (help)
    {
        PrintUsage(out);
        return 0;
    }
    if (version)
    {
        out << VersionText();
        return 0;
    }
    return std::nullopt;
}

}  // namespace klapp
