#include "gui/contacts/login/TwoFactorAuthCallbackWrapper.h"

#include <utility>
#include <vector>

#include "core/logging/Logging.h"

namespace klgui
{
namespace
{

struct CodeAskers
{
    int nextNumber = 1;
    // Oldest first.
    std::vector<std::pair<int, TwoFactorAuthDialogOSX::CodeAsker>> askers;
};

CodeAskers& Askers()
{
    static CodeAskers askers;
    return askers;
}

}  // namespace

void TwoFactorAuthDialogOSX::ShowDialog(const TwoFactorAuthCallbackWrapper& callback)
{
    // A copy: an asker may install or remove askers.
    const auto askers = Askers().askers;
    for (auto asker = askers.rbegin(); asker != askers.rend(); ++asker)
    {
        if (asker->second(callback))
        {
            return;
        }
    }
    klhelper::Log(L"TwoFactorAuthDialogOSX::ShowDialog called from within PH or PM",
                  klhelper::LogLevelError);
    // Nobody can enter a code: the sign-in ends as a cancelled prompt rather
    // than wait for an answer that never comes.
    callback.InvokeCallbackWithResult(0, true);
}

int TwoFactorAuthDialogOSX::InstallCodeAsker(CodeAsker asker)
{
    CodeAskers& all = Askers();
    const int number = all.nextNumber++;
    all.askers.emplace_back(number, std::move(asker));
    return number;
}

void TwoFactorAuthDialogOSX::RemoveCodeAsker(int number)
{
    auto& askers = Askers().askers;
    for (auto asker = askers.begin(); asker != askers.end(); ++asker)
    {
        if (asker->first == number)
        {
            askers.erase(asker);
            return;
        }
    }
}

}  // namespace klgui
