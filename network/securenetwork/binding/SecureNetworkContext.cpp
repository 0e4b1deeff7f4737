#include "network/securenetwork/binding/SecureNetworkContext.h"

#include "core/logging/Logging.h"
#include "crypto/deployment/BuiltInRootCertificates.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "network/securenetwork/binding/SecureNetwork.h"
#include "network/securenetwork/channel/SecureNetworkImplementation.h"
#include "platform/process/SharedSlot.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/ISettings.h"

namespace klnetwork
{

namespace
{
constexpr const wchar_t* kLoggedInKey = L"Is_Logged_In";

klplatform::SharedSlot<SecureNetworkContext>& DefaultSlot()
{
    static klplatform::SharedSlot<SecureNetworkContext> slot;
    return slot;
}
}  // namespace

SecureNetworkContext::SecureNetworkContext(
    std::shared_ptr<klencrypt::SecureChannelTimers> channelTimers)
    : SecureNetworkState(std::move(channelTimers)),
      m_rootChooser([](bool testRoot) { return klencrypt::GetBuiltInRootCertificate(testRoot); })
{
}

SecureNetworkContext::~SecureNetworkContext() = default;

std::shared_ptr<SecureNetworkContext> SecureNetworkContext::Default()
{
    return DefaultSlot().GetOrCreate(
        [] {
            return std::make_shared<SecureNetworkContext>(
                klencrypt::CreateSystemSecureChannelTimers());
        });
}

void SecureNetworkContext::SetNeighbours(NetworkSideNeighbours neighbours)
{
    std::lock_guard<std::mutex> lock(m_neighboursMutex);
    m_neighbours = std::move(neighbours);
}

NetworkSideNeighbours SecureNetworkContext::GetNeighbours() const
{
    std::lock_guard<std::mutex> lock(m_neighboursMutex);
    return m_neighbours;
}

std::shared_ptr<klhelper::ISettings> SecureNetworkContext::GetSettings() const
{
    std::lock_guard<std::mutex> lock(m_neighboursMutex);
    return m_neighbours.settings;
}

SecureNetworkContext::RouterCommandNeighbours SecureNetworkContext::GetRouterCommandNeighbours()
    const
{
    std::lock_guard<std::mutex> lock(m_neighboursMutex);
    return {m_neighbours.settings, m_neighbours.terminalServer, m_neighbours.routerPath};
}

void SecureNetworkContext::SetRootCertificateChooser(RootCertificateChooser chooser)
{
    std::lock_guard<std::mutex> lock(m_neighboursMutex);
    m_rootChooser = std::move(chooser);
}

klencrypt::Certificate SecureNetworkContext::ChooseRootCertificate(bool useTestRoot) const
{
    RootCertificateChooser chooser;
    {
        std::lock_guard<std::mutex> lock(m_neighboursMutex);
        chooser = m_rootChooser;
    }
    return chooser ? chooser(useTestRoot) : klencrypt::Certificate();
}

void SecureNetworkContext::EnsureInitialised()
{
    if (m_initialised)
    {
        return;
    }
    const std::shared_ptr<klhelper::ISettings> settings = GetNeighbours().settings;
    std::lock_guard<std::mutex> lifetimeLock(lifetimeMutex);
    std::lock_guard<std::mutex> certificateLock(certificateMutex);
    if (m_initialised)
    {
        return;
    }
    CreateChannelObjects();
    if (settings)
    {
        std::weak_ptr<SecureNetworkContext> weak = shared_from_this();
        std::weak_ptr<klhelper::ISettings> weakSettings = settings;
        // The handler gets the previous value: the new one is read.
        m_loginConnection = settings->ConnectBoolChanged(
            kLoggedInKey,
            [weak, weakSettings](const std::wstring& key, bool)
            {
                const auto context = weak.lock();
                const auto current = weakSettings.lock();
                if (context && current && !current->GetBool(key))
                {
                    std::make_shared<SecureNetwork>(context)->ResetConnections();
                }
            });
        LoadCertificateData(*settings);
    }
    m_initialised = true;
}

void SecureNetworkContext::LoadCertificateData(klhelper::ISettings& settings)
{
    const klhelper::ByteArrayTuple certificate =
        settings.GetByteArrayPtrTuple(MachineSettingsKeys::Certificate);
    const klhelper::ByteArrayTuple key =
        settings.GetByteArrayPtrTuple(MachineSettingsKeys::CertificateKey);
    if (certificate.Empty() || key.Empty())
    {
        return;
    }
    try
    {
        klencrypt::CertificateData data;
        data.certificate = klencrypt::Certificate(certificate);
        data.privateKey = std::make_shared<klencrypt::CryptoKeyRSA>(key);
        ownCertificateData = data;
    }
    catch (const klhelper::CException& error)
    {
        klhelper::LogException(L"Could not import certificate and key:", error);
    }
}

void SecureNetworkContext::Shutdown()
{
    std::make_shared<SecureNetwork>(shared_from_this())->Shutdown();
}

}  // namespace klnetwork
