#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace klhelper
{
class ISettings;
}

// Process-wide facts the launch and other code consult. Any thread.
class ProcessEnvironment
{
public:
    // The user belongs to the group "admin" (worked out once).
    static bool IsRunningAsAdministrator();
    // The user's name is "root" (worked out once).
    static bool IsRunningInSystemAccount();
    // The argument pair "-RunAsAgent YES".
    static bool IsAgent();
    // The module the argument "-Module" names: "Full" 1, "Host" 4, "PH" 2,
    // "PM" 10; 0 for anything else and without the argument.
    static std::uint32_t ModuleFromArguments();
    // The keys the shell itself reads from the argument pairs; the others
    // are settings (see klhelper::ArgumentSettings).
    static std::set<std::string> ShellArgumentKeys();
};

// The same answer as ProcessEnvironment::IsAgent.
bool IsRunningAsAgent();

// Whether a permanent password is stored: the byte-array setting
// "PermanentPassword" is not empty.
bool HasPermanentPassword(const std::shared_ptr<klhelper::ISettings>& settings);
