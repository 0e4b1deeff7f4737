// A product process on the network side's IPC link, as a program of its own
// so that it can run as another user (setpriv). Mode:
//   register <port> <claimed OS session>: authenticates, registers as an
//     interface claiming the session, and prints the answer's type and
//     reason ("2 0" for the registration's response, "22 <reason>" for a
//     refusal, "none" without answer).
//   ask-box <port>: authenticates, registers as the desktop process of its
//     own user's OS session, asks the interface for a message box with the
//     buttons "Yes" and "No", prints "asked" and then the answer's button
//     and box ID ("answer <button> <box ID>"), or "none" without answer.
//   ask-interface <port> <title>: authenticates, registers as the desktop
//     process of its own user's OS session and asks the interface what a
//     desktop process asks it, printing each answer: "visible <0|1>" for
//     control type 44 (is the main window shown), then "quick-access <n>"
//     for control type 26 (a confirmation of whoever is signed in, in a box
//     of that title: 1 allowed, 2 declined); "none" for an answer that did
//     not come.
//   settings <port>: authenticates and registers as an interface of its own
//     user's OS session; prints how many setting commands arrived and how
//     it ended ("settings <n> registered", "settings <n> refused").
//   account-login <port> <name> <password>: authenticates, registers as an
//     interface of its own user's OS session and signs in to the contact-list
//     account through the network side (the login command's SRP start and
//     proof, asked again every two seconds until the network side carries
//     it), then asks for the password's salt within the session; prints
//     "signed-in <account ID>" and "salt <length>", "refused <code>" for a
//     failed step, or "none" when an answer did not come.
//   account-run <port> <name> <password> [code]: as account-login, but the
//     account's own login run sends the steps (a two-factor prompt answers
//     with the code, or cancels without one); prints "run step <n>" for each
//     command it sent and then "run signed-in <session number> <proof
//     length>", "run cancelled" or "run error <category> <code>", or "none"
//     when an answer did not come.
//   flood <port> <count>: opens that many connections and holds them,
//     prints "held <n>" (the connections the kernel completed) and keeps
//     them until its standard input ends.
// Exit status 0 when the exchange ran, other values name the failed step.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "crypto/account/SRP.h"
#include "gui/contacts/account/AccountLogin.h"
#include "gui/contacts/account/LoginKey.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/ScriptedAccountSender.h"
#include "tests/support/network/IpcTestPeer.h"

namespace
{

// Connects, authenticates and registers as `registration` says; 0 on
// success, else the exit status that names the failed step.
int ConnectAndRegister(kltest::IpcTestPeer& peer, std::uint16_t port,
                       const kltest::IpcTestPeer::Registration& registration)
{
    if (!peer.Connect(port))
    {
        return 3;
    }
    if (!peer.Authenticate())
    {
        return 4;
    }
    const auto registered = peer.Register(registration);
    if (!registered || registered->GetCommandType() != 2)
    {
        return 5;
    }
    return 0;
}

// The same as the desktop process.
int ConnectAsDesktop(kltest::IpcTestPeer& peer, std::uint16_t port)
{
    kltest::IpcTestPeer::Registration registration;
    registration.processType = 4;
    return ConnectAndRegister(peer, port, registration);
}

// The box the desktop process asks the interface for, answered to itself.
int AskForBox(std::uint16_t port)
{
    kltest::IpcTestPeer peer;
    if (const int failed = ConnectAsDesktop(peer, port))
    {
        return failed;
    }
    klhelper::BCommand box;
    box.AddParamUInt(4, 21);
    box.AddParam(2, std::wstring(L"Question from the desktop"));
    box.AddParam(3, std::wstring(L"Allow it?"));
    box.AddParam(6, std::wstring(L"Yes"));
    box.AddParam(7, std::wstring(L"No"));
    box.AddParamUInt(13, 4);
    if (!peer.SendControl(4, 2, box))
    {
        return 6;
    }
    std::printf("asked\n");
    std::fflush(stdout);
    const auto answer = peer.ReceiveUntil(1, 10, std::chrono::seconds(60));
    if (!answer)
    {
        std::printf("none\n");
        return 0;
    }
    std::printf("answer %d %u\n", answer->GetParamInt(2).second, answer->GetParamUInt(1).second);
    return 0;
}

// Parameter 3 of the interface's answer to a control request, or -1.
long AskInterface(kltest::IpcTestPeer& peer, std::uint8_t type, const klhelper::BCommand& request)
{
    if (!peer.SendControl(type, 2, request))
    {
        return -1;
    }
    const auto answer = peer.ReceiveUntil(1, type, std::chrono::seconds(60));
    if (!answer)
    {
        return -1;
    }
    const auto wide = answer->GetParamUInt(3);
    return wide.first == 4 ? static_cast<long>(wide.second)
                           : static_cast<long>(answer->GetParamUChar(3).second);
}

void PrintAnswer(const char* name, long answer)
{
    if (answer < 0)
    {
        std::printf("%s none\n", name);
    }
    else
    {
        std::printf("%s %ld\n", name, answer);
    }
    std::fflush(stdout);
}

int AskInterfaceQuestions(std::uint16_t port, const std::string& title)
{
    kltest::IpcTestPeer peer;
    if (const int failed = ConnectAsDesktop(peer, port))
    {
        return failed;
    }
    klhelper::BCommand visibility;
    visibility.AddParamUInt(1, 2);
    visibility.AddParamUInt(2, 4);
    PrintAnswer("visible", AskInterface(peer, 44, visibility));

    klhelper::BCommand box;
    box.AddParam(4, std::wstring(L"May the support see this screen?"));
    box.AddParam(5, std::wstring(title.begin(), title.end()));
    klhelper::BCommand quickAccess;
    quickAccess.AddParamUInt(1, 0);
    quickAccess.AddParam(2, box.Serialize());
    PrintAnswer("quick-access", AskInterface(peer, 26, quickAccess));
    return 0;
}

int CountSettings(const kltest::IpcTestPeer& peer)
{
    int count = 0;
    for (const klhelper::BCommand& command : peer.Arrived())
    {
        count += command.GetCommandType() == 3 ? 1 : 0;
    }
    return count;
}

int AskForSettings(std::uint16_t port)
{
    kltest::IpcTestPeer peer;
    if (!peer.Connect(port))
    {
        return 3;
    }
    bool registered = false;
    if (peer.Authenticate())
    {
        const auto answer = peer.Register(kltest::IpcTestPeer::Registration());
        registered = answer && answer->GetCommandType() == 2;
    }
    std::printf("settings %d %s\n", CountSettings(peer), registered ? "registered" : "refused");
    return 0;
}

// Sends an account request (class 3) to the network side and answers its
// answer (class 3, type 1, parameter 1 the request ID), or none.
std::optional<klhelper::BCommand> AskAccount(kltest::IpcTestPeer& peer, klhelper::BCommand request,
                                             std::uint32_t mode, std::chrono::milliseconds limit)
{
    const std::uint32_t requestID = klhelper::BCommand::NewCommandID();
    request.AddParamUInt(klhelper::BCommand::kParamCommandId, requestID);
    request.AddParamUInt(249, mode);
    request.AddParamUInt(253, 1);
    if (!peer.Send(request))
    {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        auto answer = peer.ReceiveUntil(3, 1, std::max(left, std::chrono::milliseconds(1)));
        if (answer && answer->GetParamUInt(1).second == requestID)
        {
            return answer;
        }
    }
    return std::nullopt;
}

bool Refused(const std::optional<klhelper::BCommand>& answer)
{
    if (!answer)
    {
        std::printf("none\n");
        return true;
    }
    if (answer->GetParamUInt(2).second != 0)
    {
        std::printf("refused %u\n", answer->GetParamUInt(3).second);
        return true;
    }
    return false;
}

int AccountLogin(std::uint16_t port, const std::string& name, const std::string& password)
{
    kltest::IpcTestPeer peer;
    if (const int failed = ConnectAndRegister(peer, port, kltest::IpcTestPeer::Registration()))
    {
        return failed;
    }
    klencrypt::SRP srp(klhelper::Utf8ToWString(password), klhelper::ByteArrayTuple());
    const std::uint8_t startStep = 1;
    klhelper::BCommand start(4, 3, nullptr);
    start.AddParam(4, klhelper::Utf8ToWString(name));
    start.AddParam(200, srp.CreateClientPublicValue());
    start.AddParam(201, &startStep, 1);
    // Until the network side is online at its keep-alive server, nothing
    // carries the request.
    std::optional<klhelper::BCommand> challenge;
    for (int attempt = 0; attempt < 30 && !challenge; ++attempt)
    {
        challenge = AskAccount(peer, start, 3, std::chrono::seconds(2));
    }
    if (Refused(challenge))
    {
        return 0;
    }
    const std::uint32_t accountID = challenge->GetParamUInt(6).second;
    const std::uint32_t session = challenge->GetParamUInt(22).second;
    klhelper::ByteArrayTuple proof;
    if (!srp.FinishLogin(challenge->GetParam(97), challenge->GetParam(200),
                         std::to_wstring(accountID), proof))
    {
        return 6;
    }
    const std::uint8_t proofStep = 2;
    klhelper::BCommand prove(4, 3, nullptr);
    prove.AddParamUInt(22, session);
    prove.AddParam(93, proof);
    prove.AddParamUInt(39, 1);
    prove.AddParam(201, &proofStep, 1);
    const auto signedIn = AskAccount(peer, prove, 3, std::chrono::seconds(10));
    if (Refused(signedIn))
    {
        return 0;
    }
    std::printf("signed-in %u\n", signedIn->GetParamUInt(6).second);
    std::fflush(stdout);
    // Within the session, as the network side encrypts it for the server.
    const auto salt = AskAccount(peer, klhelper::BCommand(100, accountID, session, proof), 2,
                                 std::chrono::seconds(10));
    if (Refused(salt))
    {
        return 0;
    }
    std::printf("salt %u\n", salt->GetParam(97).Length());
    return 0;
}

// The account's login run over the network side: its requests, kept by the
// scripted sender, are sent through the link, and each answer is handed back
// as the account's response table would receive it.
int AccountRun(std::uint16_t port, const std::string& name, const std::string& password,
               std::optional<std::int32_t> code)
{
    kltest::IpcTestPeer peer;
    if (const int failed = ConnectAndRegister(peer, port, kltest::IpcTestPeer::Registration()))
    {
        return failed;
    }
    // The machine's ID the run reads, in memory only.
    auto settings = std::make_shared<kltest::TestUserSettings>();
    settings->SetProperty(L"ClientIdOfSession", klhelper::PropertyValue(1000001), false,
                          klhelper::ChangedByLogic);
    klshared::SetUserSettings(settings);

    auto sender = std::make_shared<kltest::ScriptedAccountSender>();
    auto key = std::make_shared<klguibackend::Detail::LoginKey>(true);
    key->SetAccountName(klhelper::Utf8ToWString(name));
    key->SetPasswordInternal(klhelper::Utf8ToWString(password));
    key->SetTwoFactorPrompt([code](klguibackend::Account::TwoFactorCompletion completion)
                            { completion(code.value_or(0), !code.has_value()); });
    std::string outcome;
    auto login = std::make_shared<klguibackend::Detail::AccountLogin>(
        sender, sender->GetDispatcher(), sender->GetDispatcher(), key, 1);
    login->Start(
        [&outcome](std::uint32_t number, const klhelper::ByteArrayTuple& proof,
                   const std::shared_ptr<klhelper::BCommand>& answer)
        {
            outcome = answer ? "run signed-in " + std::to_string(number) + " " +
                                   std::to_string(proof.Length())
                             : std::string("run cancelled");
        },
        [&outcome](const klguibackend::ErrorCode& error)
        {
            outcome = "run error " + std::to_string(error.GetCategory()) + " " +
                      std::to_string(error.GetCode());
        });
    login.reset();
    sender->RunPosted();
    for (std::size_t sent = 0; outcome.empty();)
    {
        const auto requests = sender->Requests();
        if (sent == requests.size())
        {
            break;
        }
        klhelper::BCommand request = requests[sent++].command;
        std::printf("run step %u\n", request.GetParamUChar(201).second);
        request.AddParamUInt(253, 1);
        if (!peer.Send(request))
        {
            return 6;
        }
        const std::uint32_t requestID =
            request.GetParamUInt(klhelper::BCommand::kParamCommandId).second;
        std::optional<klhelper::BCommand> answer;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!answer && std::chrono::steady_clock::now() < deadline)
        {
            answer = peer.ReceiveUntil(3, 1, std::chrono::seconds(1));
            if (answer && answer->GetParamUInt(1).second != requestID)
            {
                answer.reset();
            }
        }
        if (!answer)
        {
            std::printf("none\n");
            sender->GetHandler()->Clear();
            return 0;
        }
        sender->Deliver(*answer);
        sender->RunPosted();
    }
    std::printf("%s\n", outcome.empty() ? "none" : outcome.c_str());
    sender->GetHandler()->Clear();
    klshared::SetUserSettings(nullptr);
    return 0;
}

int Flood(std::uint16_t port, int count)
{
    // Room for every connection, whatever the limit the parent runs under.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> held;
    for (int i = 0; i < count; ++i)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
        {
            break;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        {
            held.push_back(fd);
        }
        else
        {
            ::close(fd);
        }
    }
    std::printf("held %zu\n", held.size());
    std::fflush(stdout);
    char byte;
    while (::read(0, &byte, 1) > 0)
    {
    }
    for (const int fd : held)
    {
        ::close(fd);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "settings")
    {
        return AskForSettings(static_cast<std::uint16_t>(std::atoi(argv[2])));
    }
    if (argc == 5 && std::string(argv[1]) == "account-login")
    {
        return AccountLogin(static_cast<std::uint16_t>(std::atoi(argv[2])), argv[3], argv[4]);
    }
    if ((argc == 5 || argc == 6) && std::string(argv[1]) == "account-run")
    {
        const std::optional<std::int32_t> code =
            argc == 6 ? std::optional<std::int32_t>(std::atoi(argv[5])) : std::nullopt;
        return AccountRun(static_cast<std::uint16_t>(std::atoi(argv[2])), argv[3], argv[4], code);
    }
    if (argc == 4 && std::string(argv[1]) == "flood")
    {
        return Flood(static_cast<std::uint16_t>(std::atoi(argv[2])), std::atoi(argv[3]));
    }
    if (argc == 4 && std::string(argv[1]) == "ask-interface")
    {
        return AskInterfaceQuestions(static_cast<std::uint16_t>(std::atoi(argv[2])), argv[3]);
    }
    if (argc == 3 && std::string(argv[1]) == "ask-box")
    {
        return AskForBox(static_cast<std::uint16_t>(std::atoi(argv[2])));
    }
    if (argc != 4 || std::string(argv[1]) != "register")
    {
        std::fprintf(stderr,
                     "usage: %s register <port> <session> | ask-box <port> | "
                     "ask-interface <port> <title>\n",
                     argv[0]);
        return 2;
    }
    kltest::IpcTestPeer peer;
    if (!peer.Connect(static_cast<std::uint16_t>(std::atoi(argv[2]))))
    {
        return 3;
    }
    if (!peer.Authenticate())
    {
        return 4;
    }
    kltest::IpcTestPeer::Registration registration;
    registration.osSession = std::atoi(argv[3]);
    const auto answer = peer.Register(registration);
    if (!answer)
    {
        std::printf("none\n");
        return 0;
    }
    std::printf("%d %u\n", answer->GetCommandType(),
                answer->GetCommandType() == 22 ? answer->GetParamUInt(1).second : 0u);
    return 0;
}
