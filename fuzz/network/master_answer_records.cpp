// Answer texts of the master (UTF-8) read into the login, registration and
// UDP connectivity records, and remembered proxy entries read back from the
// settings. The records' texts must come from the answer, and a remembered
// entry that reads must read the same from its own stored form.
#include <cstdint>
#include <string>

#include "core/master/MasterResponse.h"
#include "core/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"
#include "network/master/CMasterConnectorAsio.h"
#include "network/master/UdpConnectivity.h"
#include "network/proxy/CProxyConfiguration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    using klnetwork::CMasterConnectorAsio;
    const std::wstring text =
        klhelper::Utf8ToWString(std::string(reinterpret_cast<const char*>(data), size));

    klhelper::MasterResponse answer;
    answer.SetCode(0);
    answer.SetText(text);
    const auto login = CMasterConnectorAsio::HandleMasterResponseLogin(answer);
    Require(login.result >= -1 && login.result <= 10);
    Require(login.gatewayName.size() <= text.size());

    answer.SetText(text);
    const auto registration = CMasterConnectorAsio::HandleMasterResponseRegister(answer, 5);
    Require(registration.result >= 0 && registration.result <= 5);
    Require(registration.result != 1 || registration.clientId != 0);
    Require(text.find(registration.attractionGuid) != std::wstring::npos);

    answer.SetText(text);
    const kludp::UdpConnectivity connectivity = klnetwork::ParseUdpConnectivity(answer);
    Require(connectivity.ports[0] == 0);
    Require(!connectivity.undetermined || connectivity.address.empty());

    if (const auto proxy = klnetwork::CProxyConfiguration::FromStoredForm(text))
    {
        klclientbase::ProxyInfo remembered = *proxy;
        remembered.password = std::wstring();
        const auto again = klnetwork::CProxyConfiguration::FromStoredForm(
            klnetwork::CProxyConfiguration::StoredForm(remembered));
        Require(again && again->host == proxy->host && again->port == proxy->port);
        Require(again->user.value_or(L"-") ==
                (proxy->rememberCredentials ? proxy->user.value_or(L"-") : std::wstring()));
    }
    return 0;
}
