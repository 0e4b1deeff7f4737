#include "transport/connections/tunnel/CSelftest.h"

#include <mutex>

#include <boost/system/system_error.hpp>

#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/text/TextConversion.h"
#include "settings/classes/AsioSettings.h"
#include "settings/store/SettingsKeys.h"
#include "transport/base/TransportSettings.h"
#include "transport/connections/tunnel/CHttpConnection.h"

namespace klasiolib
{
namespace
{
constexpr const char* kRowStart = "<tr><td>";
constexpr const char* kRowMiddle = "</td><td><b>";
constexpr const char* kRowEnd = "</b></td></tr>";

struct ProviderSlot
{
    std::mutex mutex;
    CSelftest::TestProvider provider;
};

ProviderSlot& Provider()
{
    static ProviderSlot slot;
    return slot;
}

std::string VersionText()
{
    const auto settings = GetTransportSettings();
    return settings
               ? klhelper::WStringToUtf8(settings->GetString(klhelper::BaseSettingsKeys::Version))
               : std::string();
}
}  // namespace

void CSelftest::SetTestProvider(TestProvider provider)
{
    std::lock_guard<std::mutex> lock(Provider().mutex);
    Provider().provider = std::move(provider);
}

CSelftest::CSelftest() : m_Timer(m_Strand) {}

CSelftest::~CSelftest() = default;

void CSelftest::StartSelftest(const std::shared_ptr<CHttpConnection>& connection)
{
    std::string address;
    try
    {
        address = connection->GetRemoteAddressText();
    }
    catch (const boost::system::system_error& error)
    {
        klhelper::Log(L"CSelftest::StartSelftest() Caught boost-exception: " +
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
    }
    klhelper::Log(L"Selftest called from " + klhelper::Utf8ToWString(address),
                  klhelper::LogLevelInfo);
    m_Connection = connection;
    m_Report << "<HTML><HEAD><TITLE>Kolmarinth Selftest</TITLE></HEAD><BODY><H2>Kolmarinth "
                "Selftest</H2>"
             << "<table>";
    WriteRow("ID", std::to_string(GetTransportClientID()));
    WriteRow("Machine ", klhelper::WStringToUtf8(klhelper::GetHostName()));
    WriteRow("Version", VersionText());
    auto self = shared_from_this();
    m_Strand.Post(
        [self]
        {
            self->m_Timer.Start(kTimeout, [self](const boost::system::error_code& error)
                                { self->HandleTimeout(error); });
            self->Run();
        });
}

void CSelftest::WriteRow(const std::string& name, const std::string& value)
{
    m_Report << kRowStart << name << kRowMiddle << value << kRowEnd;
}

void CSelftest::Run()
{
    m_StartTime = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    if (m_Connection.expired())
    {
        return;
    }
    if (m_Result == NotRun)
    {
        m_Result = Passed;
    }
    TestProvider provider;
    {
        std::lock_guard<std::mutex> lock(Provider().mutex);
        provider = Provider().provider;
    }
    if (!provider)
    {
        Finish();
        return;
    }
    auto self = shared_from_this();
    provider(
        [self](const std::string& rows, const std::string& text, bool networkOK)
        {
            self->m_Strand.Post([self, rows, text, networkOK]
                                { self->ProviderFinished(rows, text, networkOK); });
        });
}

void CSelftest::ProviderFinished(const std::string& rows, const std::string& text, bool networkOK)
{
    m_ProviderRows = rows;
    m_ProviderText = text;
    m_NetworkOK = networkOK;
    Finish();
}

void CSelftest::HandleTimeout(const boost::system::error_code& error)
{
    if (error)
    {
        return;
    }
    m_Result = TimedOut;
    Finish();
}

void CSelftest::Finish()
{
    m_Timer.Cancel();
    const auto connection = m_Connection.lock();
    // A provider that answers after the time-out finds the page sent.
    if (!connection || m_Finished)
    {
        return;
    }
    m_Finished = true;
    m_Report << m_ProviderRows << "</table>" << m_ProviderText << "<P>-> <b>";
    if (m_Result == TimedOut)
    {
        m_Report << "SELFTEST TIMED OUT";
        klhelper::Log(L"CSelftest timed out!", klhelper::LogLevelCritical);
    }
    else if (m_Result == Passed)
    {
        m_Report << "SELFTEST PASSED";
    }
    else
    {
        m_Report << "SELFTEST FAILED";
        klhelper::Log(L"CSelftest failed!", klhelper::LogLevelCritical);
    }
    m_Report << "</b></P>"
             << "<P>-> <b>"
             << (m_NetworkOK && m_Result == Passed ? "NETWORK STATUS OK"
                                                   : "NETWORK STATUS CRITICAL")
             << "</b></P>"
             << "</BODY></HTML>";
    connection->SendSelftestAnswer(m_Report.str());
}

}  // namespace klasiolib
