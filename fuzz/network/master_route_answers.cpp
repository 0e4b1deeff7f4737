// Answers of the route family, the unreachable-router report and the key
// requests. Input: one byte of instant-support request flags, then the
// answer text (UTF-8) up to the first zero byte, then the answer's binary
// part. Every record must take its texts from the answer and keep to its
// result numbers.
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/master/MasterResponse.h"
#include "core/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"
#include "network/master/CMasterConnectorAsio.h"

namespace
{
// An empty part is found at position 0 of every string, so a record field left empty passes the
// check.
bool Within(const std::wstring& part, const std::wstring& whole)
{
    return whole.find(part) != std::wstring::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    using Asio = klnetwork::CMasterConnectorAsio;
    // The flags byte is read unconditionally below, so an input needs at least one byte.
    if (size == 0)
    {
        return 0;
    }
    const int flags = data[0];
    const std::uint8_t* rest = data + 1;
    const std::uint8_t* end = data + size;
    // Without a zero byte the search yields end: all the rest is text and the binary part is
    // empty. The bytes 01 4F 4B 00 AA BB give flags 1, text "OK" and a binary part of two bytes.
    const std::uint8_t* zero = std::find(rest, end, 0);
    const std::wstring text = klhelper::Utf8ToWString(
        std::string(reinterpret_cast<const char*>(rest), static_cast<std::size_t>(zero - rest)));
    const std::uint8_t* binary = zero == end ? end : zero + 1;
    const auto binaryLength = static_cast<std::uint32_t>(end - binary);
    // Builds a new response for each handler, so a code or text changed during one call does not
    // carry over to the next check.
    const auto answer = [&]
    {
        klhelper::MasterResponse response;
        response.SetCode(0);
        response.SetText(text);
        response.SetData(binary, binaryLength);
        return response;
    };

    auto a = answer();
    const auto route = Asio::HandleMasterResponseRequestRoute(a);
    Require(route.result >= 1 && route.result <= 3);
    Require(Within(route.router, text) && Within(route.noRouteReason, text));
    // A route may go without binary data, but data that is present needs a nonzero value5 and the
    // full length of the binary part.
    Require(route.binary == nullptr || (route.value5 != 0 && route.binaryLength == binaryLength &&
                                        route.binary->size() == binaryLength));

    auto b = answer();
    const auto support = Asio::HandleMasterResponseRequestInstantSupport(b, flags);
    Require(support.result >= 1 && support.result <= 3);
    Require(Within(support.router, text));
    // Bit 0 of the flags must be set for these three fields to be filled; with it set, nothing is
    // required of them.
    Require((flags & 1) != 0 ||
            (support.value2 == 0 && support.value14 == 0 && support.text12.empty()));

    auto c = answer();
    const auto meeting = Asio::HandleMasterResponseConnectToMeeting(c);
    Require(meeting.result >= 0 && meeting.result <= 2);
    Require(Within(meeting.router, text) && Within(meeting.answerText, text));
    // Results 0 and 2 must come with a special meeting identifier; only result 1 may carry an
    // ordinary one.
    Require(meeting.result == 1 || meeting.meeting.IsSpecial());

    auto d = answer();
    const std::int32_t unavailable = Asio::HandleMasterResponseServerUnavailable(d);
    Require(unavailable == (text == L"OK" ? 1 : 0));

    auto e = answer();
    const auto key = Asio::HandleMasterResponseGetKey(e, L"GetPublicKey");
    Require(key.result == (text == L"OK" ? 1 : 2));
    // Success needs a key object even when the binary part is empty, in which case its size is 0.
    Require(key.result != 1 || (key.key && key.key->size() == binaryLength));
    return 0;
}
