#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/net/ProxyOptions.h"
#include "transport/connections/IConnection.h"

namespace kltest
{

// Sits in the process-wide proxy-dialog slot while it lives: records every
// challenge it is shown and answers at once, with the given proxy settings
// (as a user confirming new credentials) or with a refusal.
class ProxyDialogDouble
{
public:
    // No answer: refuses.
    explicit ProxyDialogDouble(std::optional<klhelper::ProxyOptions> answer = std::nullopt)
        : m_state(std::make_shared<State>())
    {
        m_state->answer = std::move(answer);
        auto state = m_state;
        klasiolib::IConnection::SetShowProxyDialogCallback(
            [state](const std::wstring& challenge,
                    std::function<void(bool, const klhelper::ProxyOptions&)> completion)
            {
                std::optional<klhelper::ProxyOptions> given;
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    state->challenges.push_back(challenge);
                    given = state->answer;
                }
                completion(given.has_value(), given.value_or(klhelper::ProxyOptions(L"", 0)));
            });
    }
    ~ProxyDialogDouble() { klasiolib::IConnection::SetShowProxyDialogCallback(nullptr); }
    ProxyDialogDouble(const ProxyDialogDouble&) = delete;
    ProxyDialogDouble& operator=(const ProxyDialogDouble&) = delete;

    std::vector<std::wstring> Challenges() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->challenges;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::vector<std::wstring> challenges;
        std::optional<klhelper::ProxyOptions> answer;
    };
    std::shared_ptr<State> m_state;
};

}  // namespace kltest
