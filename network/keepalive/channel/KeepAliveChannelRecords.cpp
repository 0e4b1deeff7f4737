#include "network/keepalive/channel/KeepAliveChannelRecords.h"

#include <algorithm>
#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "core/text/TextConversion.h"
#include "core/wire/CCommand.h"

namespace klnetwork
{

std::optional<ConnectRequest> ReadConnectRequest(const std::uint8_t* payload, std::size_t length)
{
    if (payload == nullptr || length < ConnectRequest::kSize)
    {
        return std::nullopt;
    }
    ConnectRequest request;
    request.sourceClientID = klhelper::ReadLE32(payload);
    request.remoteClientID = klhelper::ReadLE32(payload + 4);
    const char* field = reinterpret_cast<const char*>(payload + ConnectRequest::kRouterOffset);
    // The last byte of the field is never part of the address: a sender that
    // filled all 36 bytes still gives at most 35 characters.
    const std::size_t limit = ConnectRequest::kRouterFieldSize - 1;
    request.router.assign(field, ::strnlen(field, limit));
    request.sessionNumber = klhelper::ReadLE32(payload + ConnectRequest::kSessionNumberOffset);
    request.bytes = klhelper::ByteArrayTuple::Copy(payload, ConnectRequest::kSize);
    return request;
}

klhelper::ByteArrayTuple MakeConnectRequest(std::uint32_t sourceClientID,
                                            std::uint32_t remoteClientID,
                                            const std::string& routerUtf8,
                                            std::uint32_t sessionNumber)
{
    klhelper::ByteArrayTuple bytes = klhelper::ByteArrayTuple::Allocate(ConnectRequest::kSize);
    std::uint8_t* data = bytes.Data();
    klhelper::WriteLE32(data, sourceClientID);
    klhelper::WriteLE32(data + 4, remoteClientID);
    const std::size_t copied = std::min<std::size_t>(
        ::strnlen(routerUtf8.c_str(), routerUtf8.size()), ConnectRequest::kRouterCopyLimit);
    std::memcpy(data + ConnectRequest::kRouterOffset, routerUtf8.data(), copied);
    klhelper::WriteLE32(data + ConnectRequest::kSessionNumberOffset, sessionNumber);
    return bytes;
}

std::optional<NewMasterLoginOrder> ReadNewMasterLogin(const std::uint8_t* payload,
                                                      std::size_t length)
{
    if (payload == nullptr || length < 4)
    {
        return std::nullopt;
    }
    NewMasterLoginOrder order;
    order.waitMilliseconds = klhelper::ReadLE32(payload);
    if (length >= 8)
    {
        order.flags = klhelper::ReadLE32(payload + 4);
    }
    return order;
}

namespace
{
std::uint32_t UIntOrZero(const klhelper::BCommand& record, std::uint8_t number)
{
    const auto value = record.GetParamUInt(number);
    return value.first != 0 ? value.second : 0;
}
}  // namespace

RouteBuddyError ReadRouteBuddyRequest(const klhelper::BCommand& record, RouteBuddyRequest& request)
{
    request.sourceClientID = UIntOrZero(record, routebuddy::kParamSourceClientId);
    if (request.sourceClientID == 0)
    {
        return RouteBuddyError::NoSourceClientID;
    }
    request.remoteClientID = UIntOrZero(record, routebuddy::kParamRemoteClientId);
    if (request.remoteClientID == 0)
    {
        return RouteBuddyError::NoRemoteClientID;
    }
    request.routerUtf8 =
        klhelper::WStringToUtf8(record.GetParamString(routebuddy::kParamRouter).second);
    if (request.routerUtf8.empty())
    {
        return RouteBuddyError::NoRouter;
    }
    request.access.word1 = UIntOrZero(record, routebuddy::kParamAccessWord1);
    request.access.word2 = UIntOrZero(record, routebuddy::kParamAccessWord2);
    request.access.wideText = record.GetParamString(routebuddy::kParamAccessText).second;
    request.sessionNumber = UIntOrZero(record, routebuddy::kParamSessionNumber);
    request.sessionControlBlock = record.GetParam(routebuddy::kParamSessionControlBlock);
    request.sessionInformationBlock = record.GetParam(routebuddy::kParamSessionInformationBlock);
    const auto value = record.GetParamUInt(routebuddy::kParamSessionControlValue);
    if (value.first != 0)
    {
        request.sessionControlValue = value.second;
    }
    return RouteBuddyError::None;
}

std::vector<std::uint8_t> BuddyPayload(const klhelper::CCommand& packet)
{
    const std::uint8_t* data = packet.GetData();
    const std::uint32_t length = packet.GetLength();
    if (data == nullptr || length <= kBuddyHeaderBlockSize)
    {
        return {};
    }
    return std::vector<std::uint8_t>(data + kBuddyHeaderBlockSize, data + length);
}

std::uint32_t LargestBuddyPiece(BuddyForm form)
{
    switch (form)
    {
        case BuddyForm::Rsa:
            return 32640;  // 255 blocks of 128
        case BuddyForm::Aes:
            return 31748;  // the checksum and 1,984 blocks of 16
        case BuddyForm::Plain:
            break;
    }
    return 32728;
}

}  // namespace klnetwork
