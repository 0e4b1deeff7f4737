// Login tokens as a partner or server hands them over: the serialised token
// and its signature. A token that passes the form check, issued again from
// its values, must pass it too and read the same values.
//
// Input: the signature length (one byte), the signature, then the token.
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes/ByteArray.h"
#include "core/wire/BCommand.h"
#include "crypto/account/LoginToken.h"
#include "fuzz/FuzzSupport.h"

namespace
{

using klfuzz::Require;

klhelper::ByteArray ToByteArray(const std::vector<std::uint8_t>& bytes)
{
    return klhelper::ByteArray(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::vector<std::uint8_t> signature = input.TakeBytes(input.TakeByte());
    const std::vector<std::uint8_t> serialized = input.TakeRest();

    const klencrypt::LoginToken token(ToByteArray(serialized), ToByteArray(signature));
    token.GetParameter10();
    const std::uint32_t accountID = token.GetAccountID();
    const std::string serviceName = token.GetServiceName();
    if (!token.IsValid())
    {
        return 0;
    }

    // The issuer values have no getters: read them where the token keeps them.
    const klhelper::BCommand record =
        klhelper::BCommand::FromBuffer(token.GetSerializedToken().AsTuple());
    const std::uint32_t firstIssuer = record.GetParamUInt(1).second;
    const std::uint32_t secondIssuer = record.GetParamUInt(3).second;
    const klhelper::ByteArray macKey(32);
    const klencrypt::LoginToken issued(accountID, firstIssuer, secondIssuer, serviceName, macKey);
    Require(issued.IsValid() && issued.GetAccountID() == accountID &&
            issued.GetServiceName() == serviceName);

    const klencrypt::LoginToken received(issued.GetSerializedToken(), issued.GetSignature());
    Require(received.IsValid() && received.GetAccountID() == accountID &&
            received.GetServiceName() == serviceName);
    return 0;
}
