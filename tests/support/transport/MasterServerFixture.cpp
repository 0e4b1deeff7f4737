#include "tests/support/transport/MasterServerFixture.h"

#ifndef CRYPTOPP_ENABLE_NAMESPACE_WEAK
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#endif
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/integer.h>
#include <cryptopp/md5.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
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

std::vector<std::uint8_t> OwnPublicKeyBlob(const std::string& /*id*/, int which)
{
    std::uint8_t blob[kBlobSize];
    std::uint32_t length = sizeof(blob);
    if (!klhelper::CEncryption::GetPublicKeyBlob(which, blob, length))
    {
        return {};
    }
    return std::vector<std::uint8_t>(blob, blob + length);
}

// The client's key, or none when the source has no usable blob.
std::optional<CryptoPP::RSAFunction> ClientKey(const MasterServerFixture::ClientKeySource& source,
                                               const std::string& id, int which)
{
    const std::vector<std::uint8_t> blob = source ? source(id, which) : std::vector<std::uint8_t>();
    if (blob.size() != kBlobSize)
    {
        return std::nullopt;
    }
    return KeyFromBlob(blob.data(), blob.size());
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

// CryptoAPI-order PKCS #1 v1.5 blocks of 128 bytes (each least significant
// byte first) for `own`; none when a block does not decrypt.
std::optional<std::vector<std::uint8_t>> DecryptBlocks(const std::uint8_t* data, std::size_t length,
                                                       const CryptoPP::InvertibleRSAFunction& own)
{
    if (length == 0 || length % kBlock != 0)
    {
        return std::nullopt;
    }
    CryptoPP::AutoSeededRandomPool random;
    const Encryptor::Decryptor decryptor(own);
    std::vector<std::uint8_t> plaintext;
    for (std::size_t offset = 0; offset < length; offset += kBlock)
    {
        std::uint8_t block[kBlock];
        std::copy(data + offset, data + offset + kBlock, block);
        std::reverse(block, block + kBlock);
        std::vector<std::uint8_t> piece(decryptor.MaxPlaintextLength(kBlock));
        CryptoPP::DecodingResult result;
        try
        {
            result = decryptor.Decrypt(random, block, kBlock, piece.data());
        }
        catch (const CryptoPP::Exception&)
        {
            // A block meant for another key can be larger than this modulus,
            // which the private-key step refuses by throwing.
            return std::nullopt;
        }
        if (!result.isValidCoding)
        {
            return std::nullopt;
        }
        plaintext.insert(plaintext.end(), piece.begin(), piece.begin() + result.messageLength);
    }
    return plaintext;
}

// The plaintext, or none; `signatureValid` tells whether the sender's
// signature holds.
std::optional<std::vector<std::uint8_t>> DecryptAndVerify(
    const std::uint8_t* data, std::size_t length, const CryptoPP::InvertibleRSAFunction& own,
    const std::function<std::optional<CryptoPP::RSAFunction>(const std::vector<std::uint8_t>&)>&
        senderOf,
    bool& signatureValid)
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
    const std::optional<std::vector<std::uint8_t>> decrypted = DecryptBlocks(data + 4, n, own);
    if (!decrypted)
    {
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& plaintext = *decrypted;
    // The sender is named inside the message, so its key is known only now.
    const std::optional<CryptoPP::RSAFunction> sender = senderOf(plaintext);
    try
    {
        signatureValid = sender && Signer::Verifier(*sender).VerifyMessage(
                                       data + 4, n, signature.data(), signature.size());
    }
    catch (const CryptoPP::Exception&)
    {
        signatureValid = false;
    }
    return plaintext;
}

// The private halves of the test servers' master pair (PKCS #8, DER, hex),
// whose public halves the product has built in for "UseTestMasterKeys".
// Made for the tests; they protect nothing.
const char* const kTestKeyExchangeKey =
    "30820277020100300d06092a864886f70d0101010500048202613082025d020100028181"
    "00bf33146e6c81259b5e7f2b0ee9c8ea31e90dbe7ae20417dbb74f887d72511fc51421e1"
    "02f64be5bdf4e80f85cdfa81639fdb7452b6010a8f97fbe8b46965816a143e33e4dd1b4d"
    "4b4f3e7ce19b8304ccf7deb14d23b81379ddce2726c1c8be51e6d5850faa79539ec05927"
    "059176daf9fc5c5ef7b509778c734a531261ebd5e302030100010281810088416e9e02d5"
    "4667a2c01d7f533bcb2a265b95131d5ead61f710c6c41f6390b071d872f219739d15f222"
    "2e6dbc8c7908f632fe82b311aae509fa8bab8630c0380acb5b2196576260d61bf693f477"
    "2728be93f38214eb26108c86b2c0590c948c997c367b1a4fa47c9db9cef302cc1da5037a"
    "a7d3ecde573fbf553c208e397081024100faa16f1afae9713f3842dc8fcbe77fa85f4ed3"
    "85ae10272aed3a3033faf829e56756deda164a6a70fe98351726ddab2ef4a6a6b8887705"
    "82f5f88e31b17fe517024100c34bb343de32f3ae774be41cf44b1f3c118527c414ac6c60"
    "33e490e9c4335835def3fe658c0e4ae6014d49093e5064685c2b008538c0070d4ff356f4"
    "cdbf2d1502407ece0aaeb5e04261e00f4414a4efbd90ec97af41656ddac3473f3780352c"
    "35d651508c73feef2ba77bc87aa3fa10113a32a1d69c6abefd54e32a1c975bdcff850240"
    "0165c849a30c704bfe548fb45957344904c3142ec60b19d772679f55dcee9522058f6f71"
    "a097f59741c920cdad217c26770a63bd9053677983e9f4e4599895a5024100f84e2dfc50"
    "268cc08d52bc5d59a34eec03069fa6051ec506078c6fc20d2b97c16063baffd2eb6cd1b1"
    "383702b8417d63fe622f16fefd4b92987b9b2019451448";
const char* const kTestSignatureKey =
    "30820275020100300d06092a864886f70d01010105000482025f3082025b020100028181"
    "00d35558ad5ac4b25f6cfcbef05079054610254b5528d36e483d9f6d70ed54beaceb74d6"
    "a06ffbee025e730bf88312ab6a3262d6df667398ea1024881093b65a3b0437c1d7094b5e"
    "292f0f34c740ccd32d97509ffff9aa9d9cc7c133f003316be4f527d88ba71d6ddbc1f30f"
    "dd90b553b5d39dd3f38a03c136df4e1647fec3da3f02030100010281805ac53caa70e32d"
    "4e296cc1c24c7e3e92a25ab269a8786fd4dd8afda1d47e62cbb8f25d4159f81679b401ac"
    "319872cb6778aed565ed0657b6a92a57baef0712e7a08ccf19c9a3f2559cb2c9961bb88f"
    "655bcbe80710bef72ec37569ace140ab7a6f7189c90964eda3e82c679098021bd059109b"
    "a887475ad39b764946f2ce55a9024100eb210471c2280db367f06cd63427cbcdfdfe96b1"
    "1d776b43243080db4b09ba1a5e0b1b9b91edcfb1e513c48e596225db1d5ec874b97a96e7"
    "7afe1a84393803d3024100e6179b62d0cda062dec0cbd81511b28cd54023dae3bf840a00"
    "824f95b9964474f079848507bc5163bb877401d5d11a4766a23d9f6fdf305710a04c8c77"
    "ad486502401cc43358ff9a0ae3122a560676e70f862a370594b1b83485485e2ec5a58e91"
    "183cbd3b29735716fbfabcca6568061bff8cbe55e401f53f951e750c257522a74502407f"
    "42393fdb0a8f957f6c14922b7d014ae13b3b597a33577d0cb106016286d8cff09cd50d9a"
    "acae3b41e1f5e879f0cfdf03c5e1dd47cba279d50943ad4117c6fd024056a8f4e2e5f289"
    "8790540a8497975fa147a39b58c851241868cd0ef21620f83aa5381c439531b0ec91eb99"
    "c97927f7983b2f8c9e9a5c7757e254bec3acef532f";

CryptoPP::InvertibleRSAFunction TestKey(const char* hex)
{
    std::string der;
    CryptoPP::StringSource source(hex, true,
                                  new CryptoPP::HexDecoder(new CryptoPP::StringSink(der)));
    CryptoPP::InvertibleRSAFunction key;
    CryptoPP::StringSource input(der, true);
    key.BERDecode(input);
    return key;
}
}  // namespace

struct MasterServerFixture::State
{
    explicit State(Keys keys)
    {
        if (keys == Keys::TestDeployment)
        {
            keyExchange = TestKey(kTestKeyExchangeKey);
            signature = TestKey(kTestSignatureKey);
            return;
        }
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
    std::map<std::string, AnswerMaker> makers;
    std::function<void(const Request&)> observer;
    std::vector<Request> requests;
    std::size_t pings = 0;
    MasterServerFixture::ClientKeySource clientKeys = OwnPublicKeyBlob;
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
        MasterServerFixture::AnswerMaker maker;
        std::function<void(const MasterServerFixture::Request&)> observer;
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            m_State->requests.push_back(request);
            observer = m_State->observer;
            const auto found = m_State->makers.find(request.function);
            if (found != m_State->makers.end())
            {
                maker = found->second;
            }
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
        if (observer)
        {
            observer(request);
        }
        if (maker)
        {
            MasterServerFixture::Answer made = maker(request);
            code = made.code;
            text = std::move(made.text);
            body = std::move(made.body);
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
            {
                const auto recipient = ClientKey(ClientKeys(), request.Parameter("id"), 0);
                if (!recipient)
                {
                    klhelper::Log(klhelper::LogFormat(L"MasterServerFixture: no key of client "
                                                      L"%1% to encrypt the answer for") %
                                      klhelper::Utf8ToWString(request.Parameter("id")),
                                  klhelper::LogLevelError);
                    return;
                }
                answer = EncryptAndSign(answer, *recipient, m_State->signature,
                                        mode == MasterServerFixture::Mode::BadlySigned);
                type = klhelper::CMD_MASTERRESPONSE_ENCRYPTED;
                break;
            }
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
            const MasterServerFixture::ClientKeySource keys = ClientKeys();
            const auto decrypted = DecryptAndVerify(
                command.GetData(), command.GetLength(), m_State->keyExchange,
                [&keys](const std::vector<std::uint8_t>& plaintext)
                { return ClientKey(keys, Parse(plaintext).Parameter("id"), 1); },
                request.signatureValid);
            if (!decrypted)
            {
                return request;
            }
            plain = *decrypted;
        }
        MasterServerFixture::Request parsed = Parse(plain);
        parsed.type = request.type;
        parsed.signatureValid = request.signatureValid;
        return parsed;
    }

    MasterServerFixture::ClientKeySource ClientKeys() const
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        return m_State->clientKeys;
    }

    // The text before the binary marker as name=value pairs, the rest as
    // the binary part.
    static MasterServerFixture::Request Parse(const std::vector<std::uint8_t>& plain)
    {
        MasterServerFixture::Request request;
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

MasterServerFixture::MasterServerFixture(std::uint16_t port, Keys keys, const std::string& host,
                                         FixtureServer::Listening listening)
    : m_State(std::make_shared<State>(keys)),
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
          port, host, listening)
{
}

MasterServerFixture::~MasterServerFixture() = default;

void MasterServerFixture::SetMode(Mode mode)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->mode = mode;
}

void MasterServerFixture::SetAnswerMaker(const std::string& function, AnswerMaker maker)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->makers[function] = std::move(maker);
}

void MasterServerFixture::SetRequestObserver(std::function<void(const Request&)> observer)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->observer = std::move(observer);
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

void MasterServerFixture::SetClientKeySource(ClientKeySource source)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->clientKeys = source ? std::move(source) : ClientKeySource(OwnPublicKeyBlob);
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

std::optional<std::vector<std::uint8_t>> MasterServerFixture::DecryptForTestMasterKey(
    const std::uint8_t* data, std::size_t length)
{
    static const CryptoPP::InvertibleRSAFunction key = TestKey(kTestKeyExchangeKey);
    return DecryptBlocks(data, length, key);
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
