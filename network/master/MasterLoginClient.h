#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "network/master/CMasterConnectorAsio.h"

namespace klhelper
{
class ISettings;
}

namespace klnetwork
{

// One login run: sends fresh own keys first when they are pending, logs in,
// stores what a keep-alive answer carries, and, when the master's copy of
// the own keys does not match, sends them once and logs in again. The
// completion handler is called exactly once.
//
// Threads: the steps run on the strands of the run's requests, one at a
// time; the run holds itself through its pending requests' handlers.
class MasterLoginClient : public std::enable_shared_from_this<MasterLoginClient>
{
public:
    using Login = CMasterConnectorAsio::LoginUserResponse;
    using Completion = std::function<void(const Login&)>;
    // 1 stored by the master, 2 the key cannot be exported, 3 refused.
    using KeyRequest = std::function<void(std::function<void(int)>)>;

    struct Neighbours
    {
        std::function<void(CMasterConnectorAsio::LoginHandler)> login;
        KeyRequest setPublicKey;
        KeyRequest setSignatureKey;
        // The byte sums of the own two public key blobs.
        std::function<std::int32_t()> localKeyChecksum;
        std::function<bool()> newKeysPending;
        std::function<void()> clearNewKeys;
        // The ID the master gave: the current ID of the default master, and
        // passed on to the OS sessions.
        std::function<void(std::int32_t)> storeClientId;
        std::shared_ptr<klhelper::ISettings> settings;
    };

    static std::shared_ptr<MasterLoginClient> Create(Neighbours neighbours, Completion completion);
    void Start();
    // Sends the own key-exchange (signature) public key to the master; the
    // handler gets 1 stored, 2 the key cannot be exported, 3 refused.
    void SetPublicKey(std::function<void(int)> handler);
    void SetSignatureKey(std::function<void(int)> handler);
    // SetPublicKey, then SetSignatureKey when the first was stored; true
    // only when both were.
    void UpdateKeys(std::function<void(bool)> handler);

private:
    MasterLoginClient(Neighbours neighbours, Completion completion);
    void LoginNow();
    void HandleLogin(const Login& login);
    void StoreKeepAliveAnswer(const Login& login);
    void Complete(const Login& login);

    Neighbours m_neighbours;
    Completion m_completion;
    Login m_last;
    bool m_firstKeyUpdate = true;
};

}  // namespace klnetwork
