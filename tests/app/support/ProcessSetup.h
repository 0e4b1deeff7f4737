#pragma once

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/ProcessArguments.h"

namespace kltest
{

// Changes the command line and the environment variables that name the
// user's languages, the resource folder and the home for one test, and puts back what
// was there before when it goes away.
class ProcessSetup
{
public:
    ProcessSetup()
    {
        m_arguments = klplatform::GetProcessArguments();
        for (const char* name :
             {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "KL_RESOURCES_DIR", "KL_HOME"})
        {
            const char* value = getenv(name);
            m_environment[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    ~ProcessSetup()
    {
        SetArgumentList(m_arguments);
        for (const auto& [name, value] : m_environment)
        {
            SetVariable(name, value);
        }
    }
    ProcessSetup(const ProcessSetup&) = delete;
    ProcessSetup& operator=(const ProcessSetup&) = delete;

    // The program name "kolmarinth" followed by `arguments`.
    void SetArguments(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "kolmarinth");
        SetArgumentList(arguments);
    }
    static void SetArgumentList(const std::vector<std::string>& arguments)
    {
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
        {
            argv.push_back(argument.c_str());
        }
        klplatform::SetProcessArguments(static_cast<int>(argv.size()), argv.data());
    }
    static void SetVariable(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
        {
            setenv(name.c_str(), value->c_str(), 1);
        }
        else
        {
            unsetenv(name.c_str());
        }
    }
    // An environment that names no language.
    void ClearLanguages()
    {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        {
            unsetenv(name);
        }
        setenv("LANG", "C", 1);
    }

private:
    std::vector<std::string> m_arguments;
    std::map<std::string, std::optional<std::string>> m_environment;
};

}  // namespace kltest
