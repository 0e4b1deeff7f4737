// A command line's "-Key value" pairs, read as settings: the input is the
// argument list, one argument per NUL-separated piece, applied to a settings
// object with a key of every kind a command line may or may not set.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "settings/store/ArgumentSettings.h"
#include "settings/store/Settings.h"

namespace
{

class FuzzArgumentSettings : public klhelper::Settings
{
public:
    FuzzArgumentSettings() : Settings(klhelper::kUserSettingsKind, {})
    {
        using namespace klhelper;
        RegisterProperty(L"Flag", false, 0x40000012, ValueTypeBool);
        RegisterProperty(L"Number", 0, 0x40000012, ValueTypeInt);
        RegisterProperty(L"Big", std::int64_t{0}, 0x40000012, ValueTypeInt64);
        RegisterProperty(L"Text", L"", 0x40000012, ValueTypeString);
        RegisterProperty(L"Secret", L"", 0x40000012, ValueTypeString | ValueTypePerKeyEncrypted);
        RegisterProperty(L"Numbers", std::vector<int>{}, 0x40000012, ValueTypeIntVector);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    std::vector<std::string> arguments{"kolmarinth"};
    std::string piece;
    for (std::size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
        {
            arguments.push_back(piece);
            piece.clear();
        }
        else
        {
            piece.push_back(static_cast<char>(data[i]));
        }
    }
    arguments.push_back(piece);

    static FuzzArgumentSettings settings;
    klhelper::ArgumentSettings parsed(arguments, {"RunAsAgent"});
    parsed.ApplyTo(settings);
    const std::vector<std::string> refusals = parsed.Refusals();
    // Every pair is taken or refused, never both quietly: no more answers
    // than there are arguments.
    klfuzz::Require(refusals.size() + parsed.AppliedKeys().size() <= arguments.size());
    for (const std::string& line : refusals)
    {
        // A refusal names only a setting name, never raw input.
        for (const char character : line)
        {
            klfuzz::Require(static_cast<unsigned char>(character) >= 0x20 &&
                            static_cast<unsigned char>(character) < 0x7f);
        }
    }
    return 0;
}
