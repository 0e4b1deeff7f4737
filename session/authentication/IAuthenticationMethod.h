#pragma once

#include <memory>

namespace klhelper
{
class BCommand;
}

namespace klauthentication
{

// What one step of an authentication method tells the login run.
enum AuthenticationStepResult : int
{
    // Protocol error, wrong command, missing data or a failed proof.
    Failed = 0,
    // The method completed and refused the partner.
    Denied = 1,
    Authenticated = 2,
    // Send the out-command if set, read the partner's next command, step again.
    Continue = 6
};

// One authentication method of the partner login: a small state machine that
// the login run steps with the partner's last command (empty on the first
// step) and that fills the command to send next, or leaves it empty. A
// method never throws out of Step: every failure is a log line at the error
// level and a result.
//
// A method serves one attempt and runs only on its login's thread.
class IAuthenticationMethod
{
public:
    IAuthenticationMethod() = default;
    virtual ~IAuthenticationMethod() = default;
    IAuthenticationMethod(const IAuthenticationMethod&) = delete;
    IAuthenticationMethod& operator=(const IAuthenticationMethod&) = delete;

    virtual AuthenticationStepResult Step(const std::shared_ptr<klhelper::BCommand>& in,
                                          std::shared_ptr<klhelper::BCommand>& out) = 0;
};

}  // namespace klauthentication
