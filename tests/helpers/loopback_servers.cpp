// The loopback master, keep-alive server and router of the tests as one
// program, for runs of whole instances of the product on one machine. Each
// registration gets an ID of its own, logins are answered with the
// keep-alive server and the key checksum of the keys the machine stored, a
// route request names the router, and the router passes the chunks between
// the connected machines. The master answers with the test servers' key pair
// (the machines must run with "UseTestMasterKeys"). The router itself plays
// the certificate authority (ID 14) under the built-in test root, whose key
// the tests keep: it signs the machines' certificates and answers their
// revocation checks; it answers the machines' router-time requests with
// this computer's time.
//
// Usage: kl_loopback_servers [--master [ADDRESS:]PORT] [--keepalive
// [ADDRESS:]PORT] [--router [ADDRESS:]PORT] [--way tcp|http|443] [--squid]
// [--ping-servers ADDRESS,ADDRESS] [--udp-router] (an IPv4 address, 127.0.0.1
// by default, another than that only in a private network namespace; port 0,
// the default: a free port). With --ping-servers the master
// names its two UDP ping servers in its login answers, runs them on those
// addresses (on port 5938, so in a private network namespace) and answers
// "GetUDPConnectivity" from what they saw. With --udp-router the router
// invites both machines of each pair onto UDP to it, on the router's
// address, and runs its end of their UDP carriers. The line "relayed" on
// standard input prints what the router relayed between the paired
// sessions so far, by the carrier it arrived on ("relayed router=N/BYTES
// udp=N/BYTES"); the line "udp-router" what its UDP side saw ("udp-router
// requests=N responses=N good=N carriers=N"). The way is how machines reach all three servers:
// plain TCP (the default), the HTTP tunnel (the transport's tunnel server answers on the ports), or
// the port-443 way (plain TCP behind the proxy's CONNECT). A route answer names the router by its
// address alone, as machines reach a router on the port of their way out; a login answer names the
// keep-alive server with its port, from which the machine takes the way. With
// --squid a squid proxy runs on loopback for the machines to go through
// ("proxy 127.0.0.1:PORT"); the line "squid-log" on standard input prints
// its access log so far ("squid LINE" each, then "squid-log end").
// The master hosts meetings on the router ("ConnectToMeeting"): the line
// "meeting-password TEXT" on standard input gives the meetings hosted after
// it that password (no text: none), "meeting-two-party on" (or "off") makes
// them two-party meetings on the host's own pseudo router. The router hosts
// the meetings the master hands out (a meeting with a password challenges
// for it); the line "meeting" prints them: "meeting NUMBER participants=N"
// (with " two-party" for one on its host's pseudo router), then
// "participant NUMBER NAME ROLES" for each of its participants in
// identifier order (the name with '?' for a space or a character outside
// ASCII, '-' when empty; the roles as the bits 1 presenter, 2 spectator, 4
// organizer), and last "meeting end". "meeting-forge NUMBER THROUGH
// CLAIMED FOR SUBJECT BITS [TO]" hands the meeting's control a confirmed
// rights change for FOR in CLAIMED's name, to TO or to everyone, as if
// THROUGH's session had sent it (the participants by their printed names),
// confirmed with its line or refused with " refused" after it.
// "--account-contact OWNER:CONTACT" (repeatable) puts the account CONTACT
// into OWNER's contact list, in a group "Contacts", under its name.
// The keep-alive server hands the machines' account requests to an account
// service (tests/support/transport/AccountServiceFixture.h) that holds the
// test accounts of the options "--account NAME:PASSWORD[:legacy][:code=N]
// [:id=N]" (repeatable; the IDs from 3000001 in turn where none is given;
// "legacy" sends a password login to the legacy step, "code" asks for that
// two-factor code). It prints "account NAME ID" for each before "ready", and
// one "account ..." line per thing it does ("account signed-in NAME ID",
// "account refused NAME CODE", "account token NAME ID", "account chat FROM
// TO", ...). On standard input, "account-ended NAME" ends the account's
// session (type 99), "account-relogin NAME" asks it to sign in again (type
// 106), and "account-fail TYPE error CODE [TEXT]" or "account-fail TYPE
// silent" answers the next request of that type with an error (with the
// server's text, when given) or not at all; each
// is confirmed with the line it was given, or refused with " refused" after
// it. "conference-hold on" keeps the answers to the conference session-number
// requests back ("conference session-number held ID") until
// "conference-hold off"; each is confirmed with its line.
// With --pictures the account pictures' service runs beside them
// (tests/support/http/PictureUploadService.h): HTTPS under a test authority
// of its own, the upload checked against the account service's sessions, the
// processing result sent through the secure network from a machine of its
// own (ID 777300, certified by the router's authority). It prints "pictures
// upload URL", "pictures host HOST:PORT" and "pictures ca PEM-PATH" before
// "ready" and one "picture ..." line per thing it does; the line
// "picture-mode accept|refuse|fail" on standard input makes the next uploads
// accepted, refused at once, or accepted with a failed processing.
// It prints the chosen ports ("master 127.0.0.1:PORT", one line each, then
// "ready"), one line per master request, per routed command, per
// connection request it hands on and per request the authority answers,
// and ends when its standard input closes.
// Settings and logs go below KL_HOME (a new temporary folder when unset);
// the log is written with KL_SERVERS_LOG set, at the debug level.
//
// Threads: the fixtures' handlers on their sessions' strands print under one
// mutex (the authority answers under a mutex of its own); the main thread
// only waits for the end of standard input.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/ip/address_v4.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/system/system_error.hpp>

#include "core/bytes/ValueSerialization.h"
#include "core/io/CIOService.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "crypto/deployment/BuiltInRootCertificates.h"
#include "network/securenetwork/binding/SecureNetwork.h"
#include "participants/CParticipantManagerBase.h"
#include "settings/classes/MachineSettings.h"
#include "tests/support/gui/ContactListServiceModel.h"
#include "tests/support/http/PictureUploadService.h"
#include "tests/support/http/ProxyServers.h"
#include "tests/support/network/CertificateAuthorityAnswers.h"
#include "tests/support/network/LoopbackSecureMachine.h"
#include "tests/support/network/TestDeploymentRoot.h"
#include "tests/support/network/UdpPingServers.h"
#include "tests/support/transport/AccountServiceFixture.h"
#include "tests/support/transport/KeepAliveServerFixture.h"
#include "tests/support/transport/MasterMeetingsFixture.h"
#include "tests/support/transport/MasterServerFixture.h"
#include "tests/support/transport/RouterFixture.h"
#include "tests/support/transport/RouterMeetingsFixture.h"
#include "transport/base/TransportSettings.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/connections/ConnectionManager.h"
#include "transport/router/CRCmdAck.h"
#include "transport/router/RouterCmd.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/RemoteSessionManager.h"
#include "transport/statistics/CAsioStatistics.h"

namespace
{

using kltest::FixtureServer;
using kltest::KeepAliveServerFixture;
using kltest::MasterServerFixture;
using kltest::RouterFixture;

// The IDs the registrations hand out, in turn.
constexpr std::int32_t kFirstID = 1000001;
constexpr std::int32_t kSecondID = 1000002;
// A third machine, which meets the other two.
constexpr std::int32_t kThirdID = 1000003;

std::mutex g_printMutex;

void PrintLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_printMutex);
    std::cout << line << std::endl;
}

struct Address
{
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
};

struct Ports
{
    Address master;
    Address keepAlive;
    Address router;
    FixtureServer::Listening way = FixtureServer::Listening::Tcp;
    bool squid = false;
    // The master's two UDP ping servers; none when empty.
    std::vector<std::string> pingServers;
    bool udpRouter = false;
    bool pictures = false;
    // The account service's test accounts.
    std::vector<kltest::AccountServiceFixture::TestAccount> accounts;
    // (owner, contact): the owner's list holds the contact's account.
    std::vector<std::pair<std::string, std::string>> accountContacts;
};

bool ParseWay(const std::string& text, FixtureServer::Listening& way)
{
    static const std::map<std::string, FixtureServer::Listening> kWays = {
        {"tcp", FixtureServer::Listening::Tcp},
        {"http", FixtureServer::Listening::HttpTunnel},
        {"443", FixtureServer::Listening::Port443}};
    const auto found = kWays.find(text);
    if (found == kWays.end())
    {
        return false;
    }
    way = found->second;
    return true;
}

bool ParsePort(const std::string& text, std::uint16_t& port)
{
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
    {
        return false;
    }
    const unsigned long value = std::stoul(text);
    if (value > 65535)
    {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

// A dotted IPv4 address: loopback ones on the machine, the addresses of a
// private network namespace inside one.
bool IsAddressLiteral(const std::string& host)
{
    boost::system::error_code error;
    boost::asio::ip::make_address_v4(host, error);
    return !error && host.find_first_not_of("0123456789.") == std::string::npos;
}

// "PORT" or "ADDRESS:PORT".
bool ParseAddress(const std::string& text, Address& address)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
    {
        return ParsePort(text, address.port);
    }
    const std::string host = text.substr(0, colon);
    if (!IsAddressLiteral(host))
    {
        return false;
    }
    address.host = host;
    return ParsePort(text.substr(colon + 1), address.port);
}

// "ADDRESS,ADDRESS".
bool ParsePingServers(const std::string& text, std::vector<std::string>& servers)
{
    const auto comma = text.find(',');
    if (comma == std::string::npos)
    {
        return false;
    }
    servers = {text.substr(0, comma), text.substr(comma + 1)};
    return IsAddressLiteral(servers[0]) && IsAddressLiteral(servers[1]);
}

std::string ToText(const std::string& host, std::uint16_t port)
{
    return host + ":" + std::to_string(port);
}

bool ParseArguments(int argc, char** argv, Ports& ports)
{
    for (int i = 1; i < argc; i += 2)
    {
        const std::string name = argv[i];
        if (name == "--squid" || name == "--udp-router" || name == "--pictures")
        {
            (name == "--squid"      ? ports.squid
             : name == "--pictures" ? ports.pictures
                                    : ports.udpRouter) = true;
            --i;
            continue;
        }
        if (i + 1 >= argc)
        {
            return false;
        }
        if (name == "--way")
        {
            if (!ParseWay(argv[i + 1], ports.way))
            {
                return false;
            }
            continue;
        }
        if (name == "--account")
        {
            const auto account = kltest::AccountServiceFixture::ParseAccount(argv[i + 1]);
            if (!account)
            {
                return false;
            }
            ports.accounts.push_back(*account);
            continue;
        }
        if (name == "--account-contact")
        {
            const std::string pair = argv[i + 1];
            const auto colon = pair.find(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == pair.size())
            {
                return false;
            }
            ports.accountContacts.emplace_back(pair.substr(0, colon), pair.substr(colon + 1));
            continue;
        }
        if (name == "--ping-servers")
        {
            if (!ParsePingServers(argv[i + 1], ports.pingServers))
            {
                return false;
            }
            continue;
        }
        Address* target = name == "--master"      ? &ports.master
                          : name == "--keepalive" ? &ports.keepAlive
                          : name == "--router"    ? &ports.router
                                                  : nullptr;
        if (!target || !ParseAddress(argv[i + 1], *target))
        {
            return false;
        }
    }
    return true;
}

// Fields 1..22 of a login answer, "_" joined: what-now 2, the keep-alive
// server, the key checksum the master has for the machine, the UDP ping
// servers (when there are), its ID.
std::string LoginAnswerText(const std::string& keepAliveServer, std::uint32_t keyChecksum,
                            const std::vector<std::string>& pingServers,
                            const std::string& clientID)
{
    std::vector<std::string> fields(22);
    fields[3] = "2";
    fields[5] = keepAliveServer;
    fields[6] = std::to_string(keyChecksum);
    for (std::size_t i = 0; i < pingServers.size() && i < 2; ++i)
    {
        fields[11 + i] = pingServers[i];
    }
    fields[14] = clientID;
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        text += (i == 0 ? "" : "_") + fields[i];
    }
    return text;
}

// The newest key blob a machine stored under its ID with the family's
// request; empty when it stored none.
std::vector<std::uint8_t> StoredKeyBlob(const MasterServerFixture& master, const std::string& id,
                                        const char* family)
{
    std::vector<std::uint8_t> newest;
    for (const auto& request : master.GetRequests(family))
    {
        if (request.Parameter("id") == id && !request.binary.empty())
        {
            newest = request.binary;
        }
    }
    return newest;
}

// The checksum of the machine's two public keys as it computes it (the sum
// of the blobs' bytes), from the newest of each it stored under its ID; 0
// while one is missing.
std::uint32_t StoredKeysChecksum(const MasterServerFixture& master, const std::string& id)
{
    std::uint32_t sum = 0;
    for (const char* family : {"SetPublicKey", "SetSignatureKey"})
    {
        const std::vector<std::uint8_t> blob = StoredKeyBlob(master, id, family);
        if (blob.empty())
        {
            return 0;
        }
        for (const std::uint8_t byte : blob)
        {
            sum += byte;
        }
    }
    return sum;
}

constexpr std::uint32_t kCertificateAuthorityID = 14;
// The picture service's machine on the secure network.
constexpr std::uint32_t kPictureServiceID = 777300;
constexpr const char* kMeetingPassword = "meeting-password";

// Each owner's list holds its contacts' accounts in a group "Contacts";
// false when a name is no test account.
bool AddAccountContacts(kltest::AccountServiceFixture& accounts,
                        const std::vector<std::pair<std::string, std::string>>& pairs)
{
    const auto all = accounts.GetAccounts();
    const auto idOf = [&all](const std::string& name) -> std::uint32_t
    {
        for (const auto& account : all)
        {
            if (klhelper::WStringToUtf8(account.name) == name)
            {
                return account.accountID;
            }
        }
        return 0;
    };
    for (const auto& pair : pairs)
    {
        const std::uint32_t ownerID = idOf(pair.first);
        const std::uint32_t contactID = idOf(pair.second);
        const std::wstring contactName = klhelper::Utf8ToWString(pair.second);
        if (ownerID == 0 || contactID == 0)
        {
            return false;
        }
        accounts.EditContacts(
            [&](kltest::ContactListServiceModel& model)
            {
                auto& list = model.ListOf(ownerID);
                auto& group = list.groups[L"Contacts"];
                if (group.id == 0)
                {
                    group.id = model.nextGroupId++;
                }
                kltest::ContactListServiceModel::Entry entry;
                entry.entryId = model.nextEntryId++;
                entry.groupId = group.id;
                entry.accountID = contactID;
                entry.accountName = contactName;
                entry.alias = entry.accountName;
                list.entries[entry.entryId] = entry;
            });
    }
    return true;
}

// "account-ended NAME", "account-relogin NAME", "account-fail TYPE error
// CODE [TEXT]" or "account-fail TYPE silent"; false when malformed or when the
// account has no session.
bool AccountOrder(kltest::AccountServiceFixture& accounts, const std::string& line)
{
    std::istringstream words(line);
    std::string order;
    words >> order;
    if (order == "account-ended" || order == "account-relogin")
    {
        const std::string rest = line.substr(order.size());
        if (rest.size() < 2)
        {
            return false;
        }
        const std::wstring name = klhelper::Utf8ToWString(rest.substr(1));
        return order == "account-ended" ? accounts.SendSessionEnded(name)
                                        : accounts.SendRelogin(name);
    }
    int type = 0;
    std::string kind;
    if (order != "account-fail" || !(words >> type >> kind) || type < 0 || type > 255)
    {
        return false;
    }
    if (kind == "silent")
    {
        accounts.FailNext(static_cast<std::uint8_t>(type),
                          kltest::AccountServiceFixture::Fault::Silence);
        return true;
    }
    int code = 0;
    if (kind != "error" || !(words >> code))
    {
        return false;
    }
    // The rest of the line, after one space, is the error's text.
    std::string text;
    std::getline(words, text);
    if (!text.empty() && text[0] == ' ')
    {
        text.erase(0, 1);
    }
    accounts.FailNext(static_cast<std::uint8_t>(type), kltest::AccountServiceFixture::Fault::Error,
                      code, klhelper::Utf8ToWString(text));
    return true;
}

// The certificate authority the router plays, on the senders' session
// strands: one request at a time.
class LoopbackAuthority
{
public:
    LoopbackAuthority()
        : m_answers(kltest::TestDeploymentRootKey(), klencrypt::GetBuiltInRootCertificate(true),
                    [] { return boost::posix_time::second_clock::universal_time(); })
    {
    }

    std::optional<klhelper::BCommand> Answer(const klhelper::BCommand& command,
                                             std::uint32_t senderID)
    {
        std::optional<klhelper::BCommand> answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            answer = m_answers.AnswerPlain(command);
        }
        PrintLine("authority " + std::to_string(senderID) + " type " +
                  std::to_string(command.GetCommandType()) +
                  (answer ? " answered " + std::to_string(answer->GetParamUInt(1).second)
                          : " not handled"));
        return answer;
    }

private:
    std::mutex m_mutex;
    kltest::CertificateAuthorityAnswers m_answers;
};

// The account pictures' service with its machine on the router's secure
// network: uploads are checked against the account service's sessions, and
// the processing result goes to the uploading machine.
class LoopbackPictures
{
public:
    LoopbackPictures(RouterFixture& router, kltest::AccountServiceFixture& accounts)
        : m_router(router),
          m_machine(kPictureServiceID,
                    [&router](std::uint32_t destination, const klhelper::BCommand& command,
                              klrcmd::ReplyHandler handler, std::chrono::seconds timeout)
                    {
                        return router.SendFromHosted(kPictureServiceID, destination, command,
                                                     std::move(handler), timeout);
                    }),
          m_service(
              [&accounts](const std::vector<std::uint8_t>& token,
                          const std::vector<std::uint8_t>& signature)
                  -> std::optional<kltest::PictureUploadService::Uploader>
              {
                  const auto signer = accounts.CheckLoginToken(
                      token, signature, kltest::PictureUploadService::kServiceName);
                  if (!signer)
                  {
                      return std::nullopt;
                  }
                  return kltest::PictureUploadService::Uploader{
                      klhelper::WStringToUtf8(signer->name), signer->accountID, signer->clientID};
              },
              [this](std::uint32_t clientID, const klhelper::BCommand& result,
                     std::function<void(bool, const klhelper::BCommand&)> done)
              {
                  m_machine.Network()->SendSecureCommand(
                      clientID, result,
                      [done](const boost::system::error_code& error,
                             const klhelper::BCommand& reply) { done(!error, reply); });
              })
    {
        router.HostMachine(kPictureServiceID,
                           [this](const klhelper::BCommand& command, std::uint32_t senderID,
                                  const std::shared_ptr<klhelper::CRCmdAck>& ack)
                           { m_machine.Receive(command, senderID, ack); });
    }
    ~LoopbackPictures() { m_router.HostMachine(kPictureServiceID, nullptr); }
    LoopbackPictures(const LoopbackPictures&) = delete;
    LoopbackPictures& operator=(const LoopbackPictures&) = delete;

    kltest::PictureUploadService& Service() { return m_service; }

private:
    RouterFixture& m_router;
    kltest::LoopbackSecureMachine m_machine;
    kltest::PictureUploadService m_service;
};

// "picture-mode accept|refuse|fail"; false when malformed.
// "meeting-forge NUMBER THROUGH CLAIMED FOR SUBJECT BITS [TO]": the
// participant THROUGH's session sends the meeting a confirmed rights change
// (subject, bits) for FOR in the name of CLAIMED, to TO or else to every
// participant, as a participant that tampers with its own program could.
// The participants are named as the "meeting" line prints them.
bool ForgeRights(kltest::RouterMeetingsFixture& meetings, const std::string& line)
{
    std::istringstream words(line);
    std::string verb, through, claimed, target;
    std::uint32_t number = 0, subject = 0, bits = 0;
    if (!(words >> verb >> number >> through >> claimed >> target >> subject >> bits))
    {
        return false;
    }
    const std::int64_t throughID = meetings.FindParticipant(number, through);
    const std::int64_t claimedID = meetings.FindParticipant(number, claimed);
    const std::int64_t targetID = meetings.FindParticipant(number, target);
    std::string to;
    const std::int64_t toID = words >> to ? meetings.FindParticipant(number, to) : -1;
    if (throughID == 0 || claimedID == 0 || targetID == 0 || toID == 0)
    {
        return false;
    }
    klhelper::BCommand rights = klclientbase::CParticipantManagerBase::BuildRightsCommand(
        klhelper::ParticipantIdentifier(targetID), subject, bits);
    rights.AddParamUInt(klclientbase::CParticipantManagerBase::kParamDistribution,
                        klclientbase::CParticipantManagerBase::kConfirmed);
    rights.AddParam(
        1, klhelper::SerializeParticipantIdentifier(klhelper::ParticipantIdentifier(claimedID)));
    rights.AddParam(2, klhelper::SerializeParticipantIdentifier(
                           toID == -1 ? klhelper::ParticipantIdentifier(-1, 0xFFFFFFFFU)
                                      : klhelper::ParticipantIdentifier(toID)));
    return meetings.SendThrough(number, throughID, rights);
}

bool PictureOrder(kltest::PictureUploadService& service, const std::string& line)
{
    static const std::map<std::string, kltest::PictureUploadService::Mode> kModes = {
        {"picture-mode accept", kltest::PictureUploadService::Mode::Accept},
        {"picture-mode refuse", kltest::PictureUploadService::Mode::Refuse},
        {"picture-mode fail", kltest::PictureUploadService::Mode::FailProcessing}};
    const auto found = kModes.find(line);
    if (found == kModes.end())
    {
        return false;
    }
    service.SetMode(found->second);
    return true;
}

// Prints each routed command once it is whole (per sender, the chunks come
// in order on the sender's session).
class RoutePrinter
{
public:
    void Take(const klhelper::tRouterCmd& header, const klhelper::CCommand& chunk)
    {
        std::string line;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            klhelper::RouterCmd& reassembly = m_bySender[header.senderID];
            klhelper::BCommand command;
            try
            {
                if (!reassembly.AddCCommand(chunk) || !reassembly.DeserializeBCmd(command))
                {
                    return;
                }
            }
            catch (const klhelper::CException&)
            {
                m_bySender.erase(header.senderID);
                line = "route " + std::to_string(header.senderID) + " -> " +
                       std::to_string(header.targetID) + " unreadable";
            }
            if (line.empty())
            {
                line = "route " + std::to_string(header.senderID) + " -> " +
                       std::to_string(header.targetID) + " class " +
                       std::to_string(
                           command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second) +
                       " type " + std::to_string(command.GetCommandType());
            }
        }
        PrintLine(line);
    }

private:
    std::mutex m_mutex;
    std::map<std::uint32_t, klhelper::RouterCmd> m_bySender;
};

}  // namespace

int main(int argc, char** argv)
{
    Ports ports;
    if (!ParseArguments(argc, argv, ports))
    {
        std::cerr
            << "usage: kl_loopback_servers [--master [ADDRESS:]PORT] "
               "[--keepalive [ADDRESS:]PORT] [--router [ADDRESS:]PORT] "
               "[--way tcp|http|443] [--squid] [--ping-servers ADDRESS,ADDRESS] "
               "[--udp-router] [--pictures] [--account NAME:PASSWORD[:legacy][:code=N][:id=N]]... "
               "[--account-contact OWNER:CONTACT]..."
            << std::endl;
        return 2;
    }
    if (!getenv("KL_HOME"))
    {
        char folder[] = "/tmp/kl_loopback_servers.XXXXXX";
        if (!mkdtemp(folder))
        {
            return 3;
        }
        setenv("KL_HOME", folder, 1);
    }
    int status = 0;
    if (getenv("KL_SERVERS_LOG"))
    {
        klhelper::CLogging::Instance().SetLogLevel(klhelper::LogLevelDebug);
        klhelper::CLogging::Instance().SetLoggingEnabled(true);
    }
    {
        // The fixtures' servers need the transport's settings, and its
        // statistics from before their first connection: the accept servers
        // cap their connections on the per-port counts, and the clearing of
        // the sessions at the end waits on the live count.
        const auto settings = std::make_shared<klnetwork::MachineSettings>();
        klasiolib::SetTransportSettings(settings);
        klasiolib::CAsioStatistics::Install(std::make_shared<klasiolib::CAsioStatistics>());

        MasterServerFixture master(ports.master.port, MasterServerFixture::Keys::TestDeployment,
                                   ports.master.host, ports.way);
        KeepAliveServerFixture keepAlive(ports.keepAlive.port, ports.keepAlive.host, ports.way);
        RouterFixture router(keepAlive, ports.router.port, ports.router.host, ports.way);
        kltest::AccountServiceFixture accounts(keepAlive, ports.accounts);
        kltest::SquidProxy squid;
        std::unique_ptr<LoopbackPictures> pictures;
        std::string picturesFailure;
        if (ports.pictures)
        {
            pictures = std::make_unique<LoopbackPictures>(router, accounts);
            pictures->Service().Start(picturesFailure);
        }
        // On the product's port, as the machines send their master pings
        // there.
        std::unique_ptr<kltest::UdpPingServers> pingServers;
        std::string pingFailure;
        if (!ports.pingServers.empty())
        {
            try
            {
                pingServers = std::make_unique<kltest::UdpPingServers>(ports.pingServers);
            }
            catch (const boost::system::system_error& error)
            {
                pingFailure = error.what();
            }
        }
        std::string squidFailure;
        if (master.GetPort() == 0 || keepAlive.GetPort() == 0 || router.GetPort() == 0)
        {
            std::cerr << "a port could not be opened" << std::endl;
            status = 4;
        }
        else if (!pingFailure.empty())
        {
            std::cerr << "the ping servers did not start: " << pingFailure << std::endl;
            status = 6;
        }
        else if (!AddAccountContacts(accounts, ports.accountContacts))
        {
            std::cerr << "an account contact names no test account" << std::endl;
            status = 8;
        }
        else if (!picturesFailure.empty())
        {
            std::cerr << "the picture service did not start: " << picturesFailure << std::endl;
            status = 7;
        }
        else if (ports.squid && !squid.Start(kltest::ProxyRules(), squidFailure))
        {
            std::cerr << "squid did not start: " << squidFailure << std::endl;
            status = 5;
        }
        else
        {
            const std::string keepAliveAddress = ToText(ports.keepAlive.host, keepAlive.GetPort());
            const std::string routerHost = ports.router.host;
            master.SetMode(MasterServerFixture::Mode::AsRequested);
            // The machines' connection check: any answer but 0 passes.
            master.SetPingAnswer(std::vector<std::uint8_t>{1, 0, 0, 0});
            master.SetAnswers("Reg", {{0, std::to_string(kFirstID) + ":11+0+", {}},
                                      {0, std::to_string(kSecondID) + ":12+0+", {}},
                                      {0, std::to_string(kThirdID) + ":13+0+", {}}});
            // Encrypted requests are signed, and answered, with the keys
            // the machine stored.
            master.SetClientKeySource(
                [&master](const std::string& id, int which) {
                    return StoredKeyBlob(master, id,
                                         which == 0 ? "SetPublicKey" : "SetSignatureKey");
                });
            master.SetAnswers("SetPublicKey", {{0, "OK", {}}});
            master.SetAnswers("SetSignatureKey", {{0, "OK", {}}});
            master.SetAnswerMaker(
                "Login",
                [&master, keepAliveAddress,
                 names = ports.pingServers](const MasterServerFixture::Request& request)
                {
                    const std::string id = request.Parameter("id");
                    return MasterServerFixture::Answer{
                        0,
                        LoginAnswerText(keepAliveAddress, StoredKeysChecksum(master, id), names,
                                        id),
                        {}};
                });
            // A machine's public keys as it stored them, for the partner
            // that seals or checks a session key for it (a meeting's key).
            for (const auto& [function, family] :
                 {std::make_pair("GetPublicKey", "SetPublicKey"),
                  std::make_pair("GetSignatureKey", "SetSignatureKey")})
            {
                master.SetAnswerMaker(
                    function,
                    [&master, family = family](const MasterServerFixture::Request& request)
                    {
                        std::string id = request.Parameter("ClientID");
                        if (id.empty())
                        {
                            id = request.Parameter("clientid");
                        }
                        const std::vector<std::uint8_t> blob = StoredKeyBlob(master, id, family);
                        return blob.empty() ? MasterServerFixture::Answer{0, "NOTFOUND", {}}
                                            : MasterServerFixture::Answer{0, "OK", blob};
                    });
            }
            // The master's view of a machine's UDP side: what its ping
            // servers saw of the set-up's thread.
            master.SetAnswerMaker(
                "GetUDPConnectivity",
                [servers = pingServers.get()](const MasterServerFixture::Request& request)
                {
                    const std::string thread = request.Parameter("threadid");
                    const bool number = !thread.empty() && thread.size() <= 10 &&
                                        thread.find_first_not_of("0123456789") == std::string::npos;
                    return MasterServerFixture::Answer{
                        0,
                        servers && number ? servers->ConnectivityText(
                                                static_cast<std::uint32_t>(std::stoull(thread)))
                                          : std::string("UNKNOWN"),
                        {}};
                });
            auto connection = std::make_shared<std::atomic<std::uint32_t>>(4660);
            master.SetAnswerMaker(
                "RequestRoute2",
                [connection, routerHost](const MasterServerFixture::Request& request)
                {
                    const std::uint32_t number = (*connection)++;
                    return MasterServerFixture::Answer{
                        0,
                        "CONNECT@" + routerHost + "_0_5_" + std::to_string(number) +
                            "_0_0_Partner_0_1_" + request.Parameter("id2") + "_0_1:2_41_42",
                        {}};
                });
            kltest::MasterMeetingsFixture meetings(routerHost);
            meetings.Install(master);
            const auto routerMeetings = std::make_shared<kltest::RouterMeetingsFixture>();
            routerMeetings->SetPasswordSource(
                [&meetings](std::uint32_t number) -> std::optional<std::wstring>
                {
                    for (const auto& meeting : meetings.GetMeetings())
                    {
                        if (meeting.number == number)
                        {
                            return meeting.password;
                        }
                    }
                    return std::nullopt;
                });
            router.HostMeetings(routerMeetings);
            master.SetRequestObserver(
                [](const MasterServerFixture::Request& request)
                {
                    PrintLine("request " + request.function + " id=" + request.Parameter("id") +
                              (request.Has("id2") ? " id2=" + request.Parameter("id2") : ""));
                });
            // A caller's connection request reaches the called machine on
            // its keep-alive connection, in the called machine's own view:
            // its ID first, the caller's second.
            router.SetCalledMachine(
                [&keepAlive, routerHost](const std::vector<std::uint8_t>& heard)
                {
                    const std::uint32_t caller = klhelper::ReadLE32(heard.data());
                    const std::uint32_t called = klhelper::ReadLE32(heard.data() + 4);
                    const std::uint32_t number = klhelper::ReadLE32(heard.data() + 44);
                    const bool sent =
                        keepAlive.SendRequestConnect(called, called, caller, routerHost, number);
                    PrintLine("connect " + std::to_string(caller) + " -> " +
                              std::to_string(called) + (sent ? "" : " not connected"));
                });
            // The machines' clocks follow the router's, which is this
            // computer's (UTC).
            router.SetRouterTimeSource(
                []
                {
                    const std::string now = boost::posix_time::to_iso_string(
                        boost::posix_time::second_clock::universal_time());
                    return std::wstring(now.begin(), now.end());
                });
            auto authority = std::make_shared<LoopbackAuthority>();
            router.ServeMachine(
                kCertificateAuthorityID,
                [authority](const klhelper::BCommand& command, std::uint32_t senderID)
                { return authority->Answer(command, senderID); });
            if (ports.udpRouter)
            {
                kltest::RouterUdpFixture::Options udp;
                udp.address = routerHost;
                udp.invite = true;
                router.EnableUdp(udp);
            }
            auto printer = std::make_shared<RoutePrinter>();
            router.SetForwardObserver(
                [printer](const klhelper::tRouterCmd& header, const klhelper::CCommand& chunk)
                { printer->Take(header, chunk); });

            PrintLine("master " + ToText(ports.master.host, master.GetPort()));
            PrintLine("keepalive " + keepAliveAddress);
            PrintLine("router " + ToText(routerHost, router.GetPort()));
            if (ports.squid)
            {
                PrintLine("proxy " + ToText("127.0.0.1", squid.Port()));
            }
            for (const auto& account : accounts.GetAccounts())
            {
                PrintLine("account " + klhelper::WStringToUtf8(account.name) + " " +
                          std::to_string(account.accountID));
            }
            if (pictures)
            {
                PrintLine("pictures upload " + pictures->Service().UploadURL());
                PrintLine("pictures host " + pictures->Service().PictureHost());
                PrintLine("pictures ca " + pictures->Service().CaCertificate());
                pictures->Service().SetObserver(PrintLine);
            }
            accounts.SetObserver(PrintLine);
            PrintLine("ready");
            std::string line;
            while (std::getline(std::cin, line))
            {
                if (line == "squid-log" && ports.squid)
                {
                    std::istringstream log(squid.AccessLog());
                    std::string entry;
                    while (std::getline(log, entry))
                    {
                        PrintLine("squid " + entry);
                    }
                    PrintLine("squid-log end");
                }
                else if (line == "udp-router" && router.GetUdp())
                {
                    const kltest::RouterUdpFixture& udp = *router.GetUdp();
                    const auto responses = udp.GetResponses();
                    const auto good = std::count_if(responses.begin(), responses.end(),
                                                    [](const auto& seen) { return seen.Good(); });
                    PrintLine("udp-router requests=" + std::to_string(udp.GetRequests().size()) +
                              " responses=" + std::to_string(responses.size()) +
                              " good=" + std::to_string(good) +
                              " carriers=" + std::to_string(udp.GetCarriers()));
                }
                else if (line == kMeetingPassword ||
                         line.rfind(std::string(kMeetingPassword) + " ", 0) == 0)
                {
                    const std::string password =
                        line.size() > std::strlen(kMeetingPassword)
                            ? line.substr(std::strlen(kMeetingPassword) + 1)
                            : std::string();
                    meetings.SetPasswordOfNewMeetings(klhelper::Utf8ToWString(password));
                    PrintLine("meeting-password " + std::string(password.empty() ? "none" : "set"));
                }
                else if (line.rfind("picture-", 0) == 0 && pictures)
                {
                    PrintLine(line + (PictureOrder(pictures->Service(), line) ? "" : " refused"));
                }
                else if (line.rfind("account-", 0) == 0)
                {
                    PrintLine(line + (AccountOrder(accounts, line) ? "" : " refused"));
                }
                else if (line == "conference-hold on" || line == "conference-hold off")
                {
                    accounts.HoldConferenceSessionNumbers(line == "conference-hold on");
                    PrintLine(line);
                }
                else if (line == "meeting")
                {
                    for (const std::string& described : routerMeetings->DescribeMeetings())
                    {
                        PrintLine(described);
                    }
                    PrintLine("meeting end");
                }
                else if (line.rfind("meeting-forge ", 0) == 0)
                {
                    PrintLine(line + (ForgeRights(*routerMeetings, line) ? "" : " refused"));
                }
                else if (line == "meeting-two-party on" || line == "meeting-two-party off")
                {
                    meetings.SetTwoParty(line == "meeting-two-party on");
                    PrintLine(line);
                }
                else if (line == "relayed")
                {
                    const auto overTcp = router.GetRelayed(klasiolib::CarrierType_Router);
                    const auto overUdp = router.GetRelayed(klasiolib::CarrierType_UdpToRouter);
                    std::string types;
                    for (const std::uint16_t type : overTcp.types)
                    {
                        types += (types.empty() ? "" : ",") + std::to_string(type);
                    }
                    PrintLine("relayed router=" + std::to_string(overTcp.commands) + "/" +
                              std::to_string(overTcp.bytes) +
                              " udp=" + std::to_string(overUdp.commands) + "/" +
                              std::to_string(overUdp.bytes) + " router-types=" + types);
                }
            }
            if (pictures)
            {
                pictures->Service().SetObserver(nullptr);
            }
            accounts.SetObserver(nullptr);
            master.SetRequestObserver(nullptr);
            master.SetClientKeySource(nullptr);
            master.SetAnswerMaker("Login", nullptr);
            master.SetAnswerMaker("GetPublicKey", nullptr);
            master.SetAnswerMaker("GetSignatureKey", nullptr);
            master.SetAnswerMaker("GetUDPConnectivity", nullptr);
            master.SetAnswerMaker("RequestRoute2", nullptr);
            kltest::MasterMeetingsFixture::Uninstall(master);
            router.SetForwardObserver(nullptr);
            router.SetCalledMachine(nullptr);
            router.ServeMachine(kCertificateAuthorityID, nullptr);
            router.SetRouterTimeSource(nullptr);
            // The password source reads the master's meetings, which end
            // with this scope.
            routerMeetings->SetPasswordSource(nullptr);
            router.HostMeetings(nullptr);
            pictures.reset();
            router.DropRoutingSessions();
            keepAlive.DropConnections();
            master.EndSessions();
        }
        klasiolib::CAcceptServer::StopAllAcceptServers();
        klasiolib::CAcceptServer::ReleaseAllAcceptServers();
        // Every session ends and is gone before the I/O service: a session
        // left to the end of the program would take its timers down after
        // the service that runs them.
        klasiolib::RemoteSessionManager::ClearAllRemoteSessions();
    }
    klasiolib::SetTransportSettings(nullptr);
    klhelper::CIOService::Shutdown();
    // A connection that nothing closed is still registered here; it goes
    // while the service that holds its socket and timers is there.
    klasiolib::ConnectionManager::ReleaseAllConnections();
    klhelper::CIOService::Destroy();
    klasiolib::CAsioStatistics::Install(nullptr);
    return status;
}
