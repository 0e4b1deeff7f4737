#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace klshared
{
class CConnectParam;
}

namespace klgui
{

// What the outgoing sessions need of the contact list: its connection
// history (sessions set up, direction changes, ends) and the signed-in
// account they report their connections for. Both belong to a layer above
// the session controller, so the start-up installs these services and
// clears them at the shutdown. Every member may be empty. Any thread.
struct ClientSessionHistoryServices
{
    using SessionEnded = std::function<void(
        std::uint32_t partnerID, const std::shared_ptr<klshared::CConnectParam>& connectParam)>;
    // The history keeps an entry for the partner.
    using HasEntry = std::function<bool(std::uint32_t partnerID)>;
    // A session was set up: the partner, three values, its name and its
    // two further texts, as the history stores them.
    using ConnectionAdded = std::function<void(
        std::uint32_t partnerID, std::uint32_t value1, std::uint32_t flag, std::uint32_t accountID,
        const std::wstring& name, const std::wstring& text27, const std::wstring& text28)>;
    // The partner's entry changes its direction; `initiatedHere` tells that
    // this side asked.
    using DirectionChanged = std::function<void(std::uint32_t partnerID, bool initiatedHere)>;
    // Whether the partner had a partner code at this connection.
    using PartnerCodeKnown = std::function<void(std::uint32_t partnerID, bool partnerCode)>;

    // The contact-list account signed in on this machine.
    struct Account
    {
        std::uint32_t accountID = 0;
        std::uint32_t accountValue = 0;
    };
    using SignedInAccount = std::function<std::optional<Account>()>;

    SessionEnded sessionEnded;
    HasEntry hasEntry;
    ConnectionAdded connectionAdded;
    DirectionChanged directionChanged;
    PartnerCodeKnown partnerCodeKnown;
    SignedInAccount signedInAccount;
};

// The installed services as the outgoing side calls them.
class ClientSessionHistory
{
public:
    static void Install(ClientSessionHistoryServices services);
    // Hands the end on; without a recorder the end is logged at warning
    // level and not kept.
    static void RecordSessionEnd(std::uint32_t partnerID,
                                 const std::shared_ptr<klshared::CConnectParam>& connectParam);
    // A login succeeded: a partner the history does not know yet gets its
    // entry (the partner's client ID, its three partner codes, its name and
    // its second name twice). A connection in the local network is kept out
    // of the history.
    static void RecordConnection(const klshared::CConnectParam& connectParam);
    // The partner's connection information arrived: the partner's entry
    // takes the connect parameters' values, the partner's value and its two
    // texts, and whether the partner had a partner code.
    static void RecordConnectionInformation(const klshared::CConnectParam& connectParam,
                                            std::uint32_t partnerValue, const std::wstring& text27,
                                            const std::wstring& text28);
    // A direction change of the session with the partner.
    static void RecordDirectionChange(std::uint32_t partnerID, bool initiatedHere);
    // The account signed in; none without one or without the service.
    static std::optional<ClientSessionHistoryServices::Account> GetSignedInAccount();
};

}  // namespace klgui
