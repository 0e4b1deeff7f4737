#include "tests/support/transport/MasterServerFixture.h"

#ifndef CRYPTOPP_ENABLE_NAMESPACE_WEAK
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#endif
#include <cryptopp/integer.h>
#include <cryptopp/md5.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "crypto/legacy/CEncryption.h"
#include "transport/sessions/CProcessCommandHandlerPing.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/MasterAnswer.h"
#include "transport/sessions/RemoteSession.h"

namespace kltest
{
namespace
{
using Signer = CryptoPP::RSASS<CryptoPP::PKCS1v15, CryptoPP::Weak::MD5>;
using Encryptor = CryptoPP::RSAES<CryptoPP::PKCS1v15>;

constexpr std::size_t kBlock = 128;
constexpr std::size_t kBlobSize = 148;
constexpr std::uint32_t kKeyExchangeAlgorithm = 0x0000A400;
constexpr std::uint32_t kSignatureAlgorithm = 0x00002400;
constexpr std::uint32_t kBlobMagic = 0x31415352;  // "RSA1"
const std::string kBinaryMarker = "&Binary=";

std::vector<std::uint8_t> PublicBlob(const CryptoPP::RSAFunction& key, std::uint32_t algorithm)
{
    std::vector<std::uint8_t> blob(kBlobSize, 0);
    blob[0] = 6;
    blob[1] = 2;
    klhelper::WriteLE32(blob.data() + 4, algorithm);
    klhelper::WriteLE32(blob.data() + 8, kBlobMagic);
    klhelper::WriteLE32(blob.data() + 12, 1024);
    klhelper::WriteLE32(blob.data() + 16,
                        static_cast<std::uint32_t>(key.GetPublicExponent().ConvertToLong()));
    key.GetModulus().Encode(blob.data() + 20, kBlock);
    std::reverse(blob.begin() + 20, blob.end());
    return blob;
}

CryptoPP::RSAFunction KeyFromBlob(const std::uint8_t* blob, std::size_t length)
{
    std::vector<std::uint8_t> modulus(blob + 20, blob + length);
    std::reverse(modulus.begin(), modulus.end());
    CryptoPP::RSAFunction key;
    key.Initialize(CryptoPP::Integer(modulus.data(), modulus.size()),
                   CryptoPP::Integer(static_cast<long>(klhelper::ReadLE32(blob + 16))));
    return key;
}

CryptoPP::RSAFunction OwnPublicKey(int which)
{
    std::uint8_t blob[kBlobSize];
    std::uint32_t length = sizeof(blob);
    if (!klhelper::CEncryption::GetPublicKeyBlob(which, blob, length))
    {
        return CryptoPP::RSAFunction();
    }
    return KeyFromBlob(blob, length);
}

// [u32 n][blocks, each reversed][u32 m][signature reversed]
std::vector<std::uint8_t> EncryptAndSign(const std::vector<std::uint8_t>& plaintext,
                                         const CryptoPP::RSAFunction& recipient,
                                         const CryptoPP::InvertibleRSAFunction& signer,
                                         bool breakSignature)
{
    CryptoPP::AutoSeededRandomPool random;
    const Encryptor::Encryptor encryptor(recipient);
    const std::size_t piece = encryptor.FixedMaxPlaintextLength();
    std::vector<std::uint8_t> ciphertext;
    for (std::size_t offset = 0; offset < plaintext.size(); offset += piece)
    {
        const std::size_t size = std::min(piece, plaintext.size() - offset);
        std::uint8_t block[kBlock];
        encryptor.Encrypt(random, plaintext.data() + offset, size, block);
        std::reverse(block, block + kBlock);
        ciphertext.insert(ciphertext.end(), block, block + kBlock);
    }
    const Signer::Signer signing(signer);
    std::vector<std::uint8_t> signature(signing.MaxSignatureLength());
    signature.resize(
        signing.SignMessage(random, ciphertext.data(), ciphertext.size(), signature.data()));
    std::reverse(signature.begin(), signature.end());
    if (breakSignature)
    {
        signature[signature.size() / 2] ^= 0x5A;
    }
    std::vector<std::uint8_t> message(8 + ciphertext.size() + signature.size());
    klhelper::WriteLE32(message.data(), static_cast<std::uint32_t>(ciphertext.size()));
    std::copy(ciphertext.begin(), ciphertext.end(), message.begin() + 4);
    klhelper::WriteLE32(message.data() + 4 + ciphertext.size(),
                        static_cast<std::uint32_t>(signature.size()));
    std::copy(signature.begin(), signature.end(), message.begin() + 8 + ciphertext.size());
    return message;
}

// The plaintext, or none; `signatureValid` tells whether the sender's
// signature holds.
std::optional<std::vector<std::uint8_t>> DecryptAndVerify(
    const std::uint8_t* data, std::size_t length, const CryptoPP::InvertibleRSAFunction& own,
    const CryptoPP::RSAFunction& sender, bool& signatureValid)
{
    signatureValid = false;
    if (length < 4)
    {
        return std::nullopt;
    }
    const std::uint32_t n = klhelper::ReadLE32(data);
    if (n == 0 || n % kBlock != 0 || n > length - 4 || length - 4 - n < 4)
    {
        return std::nullopt;
    }
    const std::uint32_t m = klhelper::ReadLE32(data + 4 + n);
    if (m > length - n - 8)
    {
        return std::nullopt;
    }
    std::vector<std::uint8_t> signature(data + 8 + n, data + 8 + n + m);
    std::reverse(signature.begin(), signature.end());
    try
    {
        const Signer::Verifier verifier(sender);
        signatureValid = verifier.VerifyMessage(data + 4, n, signature.data(), signature.size());
    }
    catch (const CryptoPP::Exception&)
    {
        signatureValid = false;
    }
    CryptoPP::AutoSeededRandomPool random;
    const Encryptor::Decryptor decryptor(own);
    std::vector<std::uint8_t> plaintext;
    for (std::uint32_t offset = 0; offset < n; offset += kBlock)
    {
        std::uint8_t block[kBlock];
        std::copy(data + 4 + offset, data + 4 + offset + kBlock, block);
        std::reverse(block, block + kBlock);
        std::vector<std::uint8_t> piece(decryptor.MaxPlaintextLength(kBlock));
        const CryptoPP::DecodingResult result =
            decryptor.Decrypt(random, block, kBlock, piece.data());
        if (!result.isValidCoding)
        {
            return std::nullopt;
        }
        plaintext.insert(plaintext.end(), piece.begin(), piece.begin() + result.messageLength);
    }
    return plaintext;
}
}  // namespace

struct MasterServerFixture::State
{
    State()
    {
        CryptoPP::AutoSeededRandomPool random;
        keyExchange.GenerateRandomWithKeySize(random, 1024);
        signature.GenerateRandomWithKeySize(random, 1024);
    }

    CryptoPP::InvertibleRSAFunction keyExchange;
    CryptoPP::InvertibleRSAFunction signature;
    mutable std::mutex mutex;
    Mode mode = Mode::EncryptedSigned;
    int code = 0;
    std::string text;
    std::vector<std::uint8_t> body;
    std::optional<std::vector<std::uint8_t>> pingAnswer;
    // Per family: the table and how many of its answers were taken.
    std::map<std::string, std::pair<std::vector<Answer>, std::size_t>> tables;
    std::vector<Request> requests;
    std::size_t pings = 0;
};

namespace
{
using klasiolib::CarrierType;
using AckPtr = klasiolib::IProcessCommandHandler::AckPtr;

class MasterServerHandler : public klasiolib::IProcessCommandHandler
{
public:
    MasterServerHandler(klasiolib::RemoteSession& session,
                        std::shared_ptr<MasterServerFixture::State> state)
        : IProcessCommandHandler(session), m_State(std::move(state))
    {
    }

    const MasterServerFixture::State* GetState() const { return m_State.get(); }

    void ReceivedMasterCommand(klhelper::CCommand& command, CarrierType carrierType,
                               const AckPtr& /*ack*/) override
    {
        MasterServerFixture::Request request = Read(command);
        MasterServerFixture::Mode mode;
        int code = 0;
        std::string text;
        std::vector<std::uint8_t> body;
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            m_State->requests.push_back(request);
            mode = m_State->mode;
            code = m_State->code;
            text = m_State->text;
            body = m_State->body;
            const auto table = m_State->tables.find(request.function);
            if (table != m_State->tables.end() && !table->second.first.empty())
            {
                auto& [answers, taken] = table->second;
                const MasterServerFixture::Answer& next =
                    answers[std::min(taken, answers.size() - 1)];
                ++taken;
                code = next.code;
                text = next.text;
                body = next.body;
            }
        }
        if (mode == MasterServerFixture::Mode::AsRequested)
        {
            mode = request.type == klhelper::CMD_MASTERCOMMAND_ENCRYPTED
                       ? MasterServerFixture::Mode::EncryptedSigned
                       : MasterServerFixture::Mode::Plain;
        }
        std::vector<std::uint8_t> answer = klasiolib::BuildMasterAnswerPayload(code, text, body);
        std::uint16_t type = klhelper::CMD_MASTERRESPONSE;
        switch (mode)
        {
            case MasterServerFixture::Mode::Silent:
                return;
            case MasterServerFixture::Mode::WithoutCode:
                answer.assign(text.begin(), text.end());
                break;
            case MasterServerFixture::Mode::EncryptedSigned:
            case MasterServerFixture::Mode::BadlySigned:
                answer = EncryptAndSign(answer, OwnPublicKey(0), m_State->signature,
                                        mode == MasterServerFixture::Mode::BadlySigned);
                type = klhelper::CMD_MASTERRESPONSE_ENCRYPTED;
                break;
            case MasterServerFixture::Mode::Plain:
            case MasterServerFixture::Mode::AsRequested:
                break;
        }
        GetRemoteSession().SendCmd(
            klhelper::CCommand(type, answer.data(), static_cast<std::uint32_t>(answer.size())),
            nullptr, nullptr, carrierType);
    }

    void ReceivedCmdPing(klhelper::CCommand& /*command*/, CarrierType carrierType,
                         const AckPtr& /*ack*/) override
    {
        std::optional<std::vector<std::uint8_t>> answer;
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            ++m_State->pings;
            answer = m_State->pingAnswer;
        }
        if (answer)
        {
            GetRemoteSession().SendCmd(
                klhelper::CCommand(klhelper::CMD_PINGOK, answer->data(),
                                   static_cast<std::uint32_t>(answer->size())),
                nullptr, nullptr, carrierType);
        }
    }

private:
    MasterServerFixture::Request Read(const klhelper::CCommand& command) const
    {
        MasterServerFixture::Request request;
        request.type = command.GetCommandType();
        std::vector<std::uint8_t> plain(command.GetData(), command.GetData() + command.GetLength());
        if (request.type == klhelper::CMD_MASTERCOMMAND_ENCRYPTED)
        {
            const auto decrypted =
                DecryptAndVerify(command.GetData(), command.GetLength(), m_State->keyExchange,
                                 OwnPublicKey(1), request.signatureValid);
            if (!decrypted)
            {
                return request;
            }
            plain = *decrypted;
        }
        const std::string whole(plain.begin(), plain.end());
        const std::size_t marker = whole.find(kBinaryMarker);
        request.text = whole.substr(0, marker);
        if (marker != std::string::npos)
        {
            request.binary.assign(
                plain.begin() + static_cast<std::ptrdiff_t>(marker + kBinaryMarker.size()),
                plain.end());
        }
        // name=value pairs joined by "&"; a value may hold "=".
        std::size_t start = 0;
        while (start <= request.text.size() && !request.text.empty())
        {
            const std::size_t end = std::min(request.text.find('&', start), request.text.size());
            const std::string pair = request.text.substr(start, end - start);
            const std::size_t equals = pair.find('=');
            request.parameters.emplace(pair.substr(0, equals), equals == std::string::npos
                                                                   ? std::string()
                                                                   : pair.substr(equals + 1));
            start = end + 1;
        }
        request.function = request.Parameter("f");
        return request;
    }

    const std::shared_ptr<MasterServerFixture::State> m_State;
};
}  // namespace

MasterServerFixture::MasterServerFixture(std::uint16_t port)
    : m_State(std::make_shared<State>()),
      m_Server(
          [state = m_State](klasiolib::RemoteSession& session)
          {
              return std::unique_ptr<klasiolib::IProcessCommandHandler>(
                  new MasterServerHandler(session, state));
          },
          [state = m_State.get()](klasiolib::IProcessCommandHandler& handler)
          {
              const auto* ours = dynamic_cast<MasterServerHandler*>(&handler);
              return ours != nullptr && ours->GetState() == state;
          },
          port)
{
}

MasterServerFixture::~MasterServerFixture() = default;

void MasterServerFixture::SetMode(Mode mode)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->mode = mode;
}

void MasterServerFixture::SetAnswer(int code, std::string text, std::vector<std::uint8_t> body)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->code = code;
    m_State->text = std::move(text);
    m_State->body = std::move(body);
}

void MasterServerFixture::SetAnswers(const std::string& function, std::vector<Answer> answers)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->tables[function] = {std::move(answers), 0};
}

std::string MasterServerFixture::Request::Parameter(const std::string& name) const
{
    const auto found = parameters.find(name);
    return found == parameters.end() ? std::string() : found->second;
}

std::vector<MasterServerFixture::Request> MasterServerFixture::GetRequests(
    const std::string& function) const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    std::vector<Request> found;
    for (const Request& request : m_State->requests)
    {
        if (request.function == function)
        {
            found.push_back(request);
        }
    }
    return found;
}

std::vector<std::string> MasterServerFixture::GetFunctions() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    std::vector<std::string> functions;
    for (const Request& request : m_State->requests)
    {
        functions.push_back(request.function);
    }
    return functions;
}

void MasterServerFixture::SetPingAnswer(std::optional<std::vector<std::uint8_t>> payload)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->pingAnswer = std::move(payload);
}

std::vector<std::uint8_t> MasterServerFixture::GetKeyExchangeBlob() const
{
    return PublicBlob(m_State->keyExchange, kKeyExchangeAlgorithm);
}

std::vector<std::uint8_t> MasterServerFixture::GetSignatureBlob() const
{
    return PublicBlob(m_State->signature, kSignatureAlgorithm);
}

std::shared_ptr<klhelper::CEncryption> MasterServerFixture::MakeMasterKey() const
{
    auto key = std::make_shared<klhelper::CEncryption>();
    const std::vector<std::uint8_t> keyExchange = GetKeyExchangeBlob();
    const std::vector<std::uint8_t> signature = GetSignatureBlob();
    key->SetPartnerPublicKey(keyExchange.data(), static_cast<std::uint32_t>(keyExchange.size()));
    key->SetPartnerSignatureKey(signature.data(), static_cast<std::uint32_t>(signature.size()));
    return key;
}

std::vector<MasterServerFixture::Request> MasterServerFixture::GetRequests() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->requests;
}

std::size_t MasterServerFixture::CountPings() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->pings;
}

}  // namespace kltest
