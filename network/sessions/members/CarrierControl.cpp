#include "network/sessions/members/CarrierControl.h"

#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/registry/SessionSetup.h"
#include "transport/carriers/Carrier.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{
namespace
{
std::shared_ptr<klasiolib::RemoteSession> TransportOf(const KLSessionInformation& session)
{
    return session.setup ? session.setup->remoteSession.lock() : nullptr;
}

std::wstring KindWithUdp(const klasiolib::Carrier& carrier, bool udpToRouter)
{
    // The carrier's kind value: 0 TCP, 1 HTTP, 2 fast HTTP, 3 UDP, 4 TCP on
    // port 443.
    std::wstring text = CarrierKindName(static_cast<int>(carrier.GetDeactivationInfo()));
    if (udpToRouter && carrier.GetCarrierType() == klasiolib::CarrierType_Router)
    {
        text += L"+UDP";
    }
    return text;
}
}  // namespace

std::wstring CarrierKindName(int kind)
{
    static const wchar_t* const kNames[] = {L"Tcp", L"Http", L"HttpFast", L"UDP", L"Port443"};
    if (kind < 0 || kind >= static_cast<int>(sizeof(kNames) / sizeof(kNames[0])))
    {
        return L"???";
    }
    return kNames[kind];
}

std::shared_ptr<klasiolib::Carrier> CarrierControl::GetCarrier(std::uint32_t index) const
{
    const auto transport = TransportOf(GetSession());
    return transport ? transport->FindCarrier(index) : nullptr;
}

std::uint32_t CarrierControl::GetCurrentCarrierType() const
{
    const auto transport = TransportOf(GetSession());
    return transport ? transport->GetCurrentCarrierType() : 0;
}

bool CarrierControl::HasTransportSession() const
{
    return TransportOf(GetSession()) != nullptr;
}

std::uint32_t CarrierControl::GetCurrentMaxPacketSize() const
{
    const auto transport = TransportOf(GetSession());
    return transport ? transport->GetCurrentMaxPacketSize() : 0;
}

bool CarrierControl::IsDefaultCarrierHttp() const
{
    const auto transport = TransportOf(GetSession());
    return transport && transport->GetDefaultCarrierType() == klasiolib::Carrier::Type_Http;
}

std::wstring CarrierControl::DescribeCarriers() const
{
    const auto current = GetCarrier(klasiolib::CarrierSelector_CurrentCarrier);
    const auto other = GetCarrier(klasiolib::CarrierSelector_OtherCarrier);
    const bool udpToRouter = GetCarrier(klasiolib::CarrierType_UdpToRouter) != nullptr;
    std::wstring text;
    if (current)
    {
        text += KindWithUdp(*current, udpToRouter);
    }
    if (other)
    {
        text += L" (" + KindWithUdp(*other, udpToRouter) + L")";
    }
    return text;
}

void CarrierControl::RequestNewCarrier(std::uint32_t slot, bool onOwnInitiative)
{
    if (const auto transport = TransportOf(GetSession()))
    {
        transport->RequestNewCarrier(slot, onOwnInitiative);
    }
}

}  // namespace klnetwork
