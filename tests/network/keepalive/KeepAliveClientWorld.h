/*
 * Runs a network-side keep-alive client against a scripted master, a scripted connection check
 * and, if wanted, a loopback keep-alive server. MakeClient hooks the scripts into the client's
 * options, and each master request then takes the next queued answer or is parked until the test
 * releases it. ServerAnswer closes the circle by naming the loopback server in a login answer.
 * Scripts and check have a mutex each, and handlers are called with it released, because they may
 * lead straight to the next request. Settings, statistics and sessions are process-wide, so the
 * destructor takes everything down in a fixed order.
 */
#pragma once

#include <stdlib.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "network/keepalive/CKeepAliveClientClient.h"
#include "settings/classes/MachineSettings.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/transport/KeepAliveClientFixture.h"
#include "tests/support/transport/KeepAliveServerFixture.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/base/TransportSettings.h"
#include "transport/router/RCmdAckMap.h"
#include "transport/statistics/CAsioStatistics.h"

namespace kltest
{

// A master that answers from scripts, by request kind, and records each
// request. A request without a scripted answer waits until the test answers
// it (HoldNext), so the client stays in the middle of its master step.
struct ScriptedKeepAliveMaster
{
    using Login = klnetwork::CMasterConnectorAsio::LoginUserResponse;
    using Register = klnetwork::CMasterConnectorAsio::RegisterUserResponse;

    struct Request
    {
        std::string kind;  // "Login" or "Reg"
        // Stays 0 for a login; a registration records the ID that the client passed as its
        // previous one.
        std::int32_t previousClientID = 0;
    };

    std::mutex mutex;
    // Each kind has its own first-in, first-out queue, so a queued registration never answers a
    // login, whatever order the test queued them in.
    std::deque<Login> logins;
    std::deque<Register> registrations;
    std::vector<Request> requests;
    // There is one slot for each kind: a second unanswered request of the same kind takes the
    // place of the first.
    klnetwork::CMasterConnectorAsio::LoginHandler heldLogin;
    klnetwork::CMasterConnectorAsio::RegisterHandler heldRegister;

    // Serves later requests only. A login that is already held stays held until ReleaseLogin is
    // called.
    void Answer(const Login& login)
    {
        std::lock_guard<std::mutex> lock(mutex);
        logins.push_back(login);
    }
    void Answer(const Register& registration)
    {
        std::lock_guard<std::mutex> lock(mutex);
        registrations.push_back(registration);
    }
    std::vector<std::string> Kinds()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> kinds;
        for (const Request& request : requests)
        {
            kinds.push_back(request.kind);
        }
        return kinds;
    }
    // Held requests count as well, since a request is recorded before an answer is looked up.
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests.size();
    }
    // Answers a held request now (on the test thread, as a request session
    // would on its own strand).
    void ReleaseLogin(const Login& login)
    {
        klnetwork::CMasterConnectorAsio::LoginHandler handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The handler is taken out under the lock but called after it. If it issued the next
            // request from within the call, that request would lock this non-recursive mutex again
            // and deadlock.
            handler = std::move(heldLogin);
        }
        if (handler)
        {
            handler(login);
        }
    }
    // Fails whatever is held.
    void ReleaseHeld()
    {
        Login failedLogin;
        failedLogin.result = 7;
        Register failedRegister;
        failedRegister.result = 6;
        // Releasing a kind with nothing held does nothing, so both can be called without asking
        // which one waits.
        ReleaseLogin(failedLogin);
        ReleaseRegister(failedRegister);
    }
    void ReleaseRegister(const Register& registration)
    {
        klnetwork::CMasterConnectorAsio::RegisterHandler handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            handler = std::move(heldRegister);
        }
        if (handler)
        {
            handler(registration);
        }
    }

    // The returned functions capture this object, so it must outlive the client that uses them.
    // Every set made here shares the same queues and the same request list.
    klnetwork::CKeepAliveClientClient::MasterRequests Requests()
    {
        klnetwork::CKeepAliveClientClient::MasterRequests r;
        r.login = [this](const klnetwork::MasterRoute&,
                         klnetwork::CMasterConnectorAsio::LoginHandler handler)
        {
            // A unique_lock, since it has to be given up before the handler runs in the answered
            // case.
            std::unique_lock<std::mutex> lock(mutex);
            requests.push_back({"Login", 0});
            if (logins.empty())
            {
                heldLogin = std::move(handler);
                return;
            }
            // A copy, because pop_front destroys the element that front refers to.
            const Login next = logins.front();
            logins.pop_front();
            lock.unlock();
            handler(next);
        };
        r.registerUser = [this](const klnetwork::MasterRoute&, std::int32_t previous,
                                klnetwork::CMasterConnectorAsio::RegisterHandler handler)
        {
            std::unique_lock<std::mutex> lock(mutex);
            requests.push_back({"Reg", previous});
            if (registrations.empty())
            {
                heldRegister = std::move(handler);
                return;
            }
            const Register next = registrations.front();
            registrations.pop_front();
            lock.unlock();
            handler(next);
        };
        return r;
    }
};

// This machine with its machine settings as the transport's settings, a
// scripted master, a connection check that answers at once (or is held) and
// a network-side keep-alive client over them, online unless told otherwise.
struct KeepAliveClientWorld
{
    explicit KeepAliveClientWorld(std::int32_t clientID, bool withServer = true)
    {
        klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(0));
        settings = std::make_shared<klnetwork::MachineSettings>();
        // The ID is set before a client exists. An ID of 0 makes a machine that still has to
        // register.
        settings->SetProperty(L"ClientID", static_cast<int>(clientID), false,
                              klhelper::ChangedByLogic);
        klasiolib::SetTransportSettings(settings);
        statistics = std::make_shared<klasiolib::CAsioStatistics>();
        klasiolib::CAsioStatistics::Install(statistics);
        if (withServer)
        {
            server = std::make_unique<KeepAliveServerFixture>();
        }
    }

    ~KeepAliveClientWorld()
    {
        if (client)
        {
            // A step held by the test would never report the stop back:
            // it fails now.
            client->Stop();
            WaitForIOWorker();
            master.ReleaseHeld();
            ReleaseCheck();
            client->WaitUntilStopped();
        }
        // The router clock's request may still wait for its answer; its
        // timer must not outlive the I/O worker.
        klhelper::RCmdAckMap::CancelAll();
        network.reset();
        server.reset();
        // Sessions are listed process-wide, so leftovers of either end would show up in the next
        // test. They are told to end, then the wait below runs until the list is empty.
        for (const auto& session : klasiolib::RemoteSessionManager::GetAllRemoteSessions())
        {
            session->EndAllCarriers(false);
        }
        WaitForTransport(
            [] { return klasiolib::RemoteSessionManager::GetAllRemoteSessions().empty(); });
        WaitForIOWorker();
        // The client goes only after the sessions and the I/O worker are done, yet before the
        // settings and statistics it worked with are uninstalled.
        client.reset();
        klasiolib::CAsioStatistics::Install(nullptr);
        klasiolib::SetTransportSettings(nullptr);
    }

    // Builds the client; `adjust` may change the options first.
    void MakeClient(
        const std::function<void(klnetwork::CKeepAliveClientClient::Options&)>& adjust = nullptr)
    {
        klnetwork::CKeepAliveClientClient::Options options;
        options.settings = settings;
        options.requests = master.Requests();
        // Goes through the same script as requests.login, so both ways of logging in draw from one
        // queue and appear in one request list.
        options.masterLogin = [this](const klnetwork::MasterRoute& route,
                                     klnetwork::CMasterConnectorAsio::LoginHandler handler)
        { master.Requests().login(route, std::move(handler)); };
        options.connectionCheck = [this](std::function<void(bool, const ProxyResult&)> report)
        {
            std::unique_lock<std::mutex> lock(checkMutex);
            // Counted before the hold is looked at, so a test can wait for Checks() to rise and
            // then knows that the check is pending.
            ++checks;
            if (holdChecks)
            {
                heldCheck = std::move(report);
                return;
            }
            lock.unlock();
            report(true, std::nullopt);
        };
        // Read anew at each call, so a test can switch the machine offline or online while the
        // client runs.
        options.isOnline = [this] { return online.load(); };
        // The loopback keep-alive server listens on a port of its own.
        options.channelMaker = klnetwork::CKeepAliveClientClient::TransportChannelMaker();
        // Runs after all defaults are set, so it can replace any of them, for example to send the
        // login to a real loopback master.
        if (adjust)
        {
            adjust(options);
        }
        client = klnetwork::CKeepAliveClientClient::Create(std::move(options));
        network = std::make_unique<ClientNetworkFixture>(client);
    }

    using ProxyResult = klnetwork::CKeepAliveClientClient::ProxyResult;

    int Checks()
    {
        std::lock_guard<std::mutex> lock(checkMutex);
        return checks;
    }
    // A held check is released as a success without a proxy, the same result that an unheld one
    // reports at once.
    void ReleaseCheck()
    {
        std::function<void(bool, const ProxyResult&)> report;
        {
            std::lock_guard<std::mutex> lock(checkMutex);
            report = std::move(heldCheck);
        }
        if (report)
        {
            report(true, std::nullopt);
        }
    }

    // Polls the state, so a state that the client passes through between two polls can be missed.
    // It suits states that the client stays in.
    bool StateIs(int state, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return WaitForTransport([&] { return client->GetState() == state; }, limit);
    }

    // A login answer naming the loopback keep-alive server.
    ScriptedKeepAliveMaster::Login ServerAnswer(std::vector<std::wstring> alternatives = {})
    {
        ScriptedKeepAliveMaster::Login login;
        login.result = 2;
        login.keepAliveHost = "127.0.0.1";
        // Without a server fixture the answer names port 1, where this world has nothing
        // listening.
        login.keepAlivePort = server ? server->GetPort() : 1;
        login.clientId = settings->GetClientID();
        login.list = std::move(alternatives);
        return login;
    }

    // Declared first, so it exists before the constructor creates the settings and is destroyed
    // after every other member.
    SettingsTestHome home;
    std::shared_ptr<klnetwork::MachineSettings> settings;
    std::shared_ptr<klasiolib::CAsioStatistics> statistics;
    std::unique_ptr<KeepAliveServerFixture> server;
    ScriptedKeepAliveMaster master;
    std::mutex checkMutex;
    int checks = 0;
    // Read under checkMutex when a check starts. Setting it affects later checks only and does not
    // release one that is held.
    bool holdChecks = false;
    std::function<void(bool, const ProxyResult&)> heldCheck;
    std::atomic<bool> online{true};
    std::shared_ptr<klnetwork::CKeepAliveClientClient> client;
    std::unique_ptr<ClientNetworkFixture> network;
};

}  // namespace kltest
