#include "crypto/account/LoginToken.h"

#include <memory>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommandValues.h"
#include "crypto/hashes/CryptoMAC_HMAC_SHA2_512.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "crypto/random/RandomBytes.h"

namespace klencrypt
{

namespace
{
constexpr std::uint8_t TokenCommandType = 11;
constexpr std::uint8_t TokenCommandClass = 26;
constexpr std::uint32_t NonceLength = 16;

enum TokenField : std::uint8_t
{
    TokenFirstIssuer = 1,
    TokenAccountID = 2,
    TokenSecondIssuer = 3,
    TokenNonce = 4,
    TokenServiceName = 5,
    TokenZero6 = 6,
    TokenZero8 = 8,
    TokenParameter10 = 10,
    TokenHasAccount = 11
};

void AddUInt32(klhelper::BCommand& command, std::uint8_t field, std::uint32_t value)
{
    std::uint8_t bytes[4];
    klhelper::WriteLE32(bytes, value);
    command.AddParam(field, bytes, 4);
}

bool IsNonZeroUInt32(const klhelper::BCommand& command, std::uint8_t field)
{
    const auto value = command.GetParamUInt(field);
    return value.first == 4 && value.second != 0;
}
}  // namespace

LoginToken::LoginToken(std::uint32_t accountID, std::uint32_t firstIssuerValue,
                       std::uint32_t secondIssuerValue, const std::string& serviceName,
                       const klhelper::ByteArray& macKey)
    : m_token(TokenCommandType, TokenCommandClass, std::shared_ptr<const klhelper::BCommand>())
{
    klhelper::AddParamUInt8(m_token, TokenZero8, 0);
    klhelper::AddParamUInt8(m_token, TokenZero6, 0);
    AddUInt32(m_token, TokenFirstIssuer, firstIssuerValue);
    if (accountID != 0)
    {
        AddUInt32(m_token, TokenAccountID, accountID);
        AddUInt32(m_token, TokenHasAccount, 1);
    }
    AddUInt32(m_token, TokenSecondIssuer, secondIssuerValue);
    m_token.AddParam(TokenServiceName, serviceName);
    m_token.AddParam(TokenNonce, CreateRandomBytes(NonceLength), true);

    m_serializedToken = klhelper::ByteArray(m_token.Serialize(), false);
    CryptoMAC_HMAC_SHA2_512 mac(std::make_shared<CryptoKeyMAC>(macKey));
    mac.Update(m_serializedToken);
    m_signature = mac.GetMAC();
}

LoginToken::LoginToken(const klhelper::ByteArray& serializedToken,
                       const klhelper::ByteArray& signature)
    : m_serializedToken(serializedToken),
      m_signature(signature),
      m_token(klhelper::BCommand::FromBuffer(m_serializedToken.AsTuple()))
{
}

std::uint32_t LoginToken::GetAccountID() const
{
    return m_token.GetParamUInt(TokenAccountID).second;
}

std::string LoginToken::GetServiceName() const
{
    return m_token.GetParamStringA(TokenServiceName).second;
}

std::uint32_t LoginToken::GetParameter10() const
{
    return m_token.GetParamUInt(TokenParameter10).second;
}

bool LoginToken::IsValid() const
{
    if (m_signature.GetLength() == 0 || m_serializedToken.GetLength() == 0)
    {
        return false;
    }
    if (m_token.GetParam(TokenServiceName).Length() == 0)
    {
        return false;
    }
    if (!IsNonZeroUInt32(m_token, TokenSecondIssuer) || !IsNonZeroUInt32(m_token, TokenAccountID) ||
        !IsNonZeroUInt32(m_token, TokenFirstIssuer))
    {
        return false;
    }
    const auto commandClass = m_token.GetParamUChar(klhelper::BCommand::kParamCommandClass);
    return commandClass.first == 1 && commandClass.second == TokenCommandClass &&
           m_token.GetCommandType() == TokenCommandType;
}

}  // namespace klencrypt
