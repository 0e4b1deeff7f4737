#include "app/url/URLStarterBridge.h"

#include <json/json.h>

#include <memory>

#include "core/logging/Logging.h"
#include "settings/json/JsonText.h"

std::unique_ptr<URLStarterBridge> URLStarterBridge::UrlStarterBridgeWithCallback(
    ReceivedURLCallback callback, std::shared_ptr<klplatform::DistributedNotificationCenter> center)
{
    return std::make_unique<URLStarterBridge>(std::move(callback), std::move(center));
}

URLStarterBridge::URLStarterBridge(
    ReceivedURLCallback callback, std::shared_ptr<klplatform::DistributedNotificationCenter> center)
    : m_receivedURLCallback(std::move(callback)), m_center(std::move(center))
{
    m_observer = m_center->AddObserver(kNotificationName,
                                       [this](const std::string&, const std::string& payload)
                                       { ReceivedURLNotification(payload); });
}

URLStarterBridge::~URLStarterBridge()
{
    m_center->RemoveObserver(m_observer);
}

bool URLStarterBridge::SendURL(const Url& url)
{
    int error = 0;
    const std::string folder = klplatform::DistributedNotificationCenter::DefaultFolder(error);
    if (folder.empty())
    {
        klhelper::Log(
            klhelper::LogFormat(L"URLStarterBridge: no notification folder (error %1%)") % error,
            klhelper::LogLevelError);
        return false;
    }
    return SendURL(url, folder);
}

bool URLStarterBridge::SendURL(const Url& url, const std::string& folder)
{
    Json::Value userInfo(Json::objectValue);
    userInfo[kURLKey] = url.AbsoluteString();
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    int error = 0;
    if (!klplatform::DistributedNotificationCenter::Post(
            folder, kNotificationName, Json::writeString(builder, userInfo), error))
    {
        klhelper::Log(klhelper::LogFormat(L"URLStarterBridge: URL not sent (error %1%)") % error,
                      klhelper::LogLevelError);
        return false;
    }
    return true;
}

std::optional<Url> URLStarterBridge::URLFromPayload(const std::string& payload)
{
    Json::Value userInfo;
    if (!klhelper::ReadJsonText(payload, userInfo) || !userInfo.isObject() ||
        !userInfo[kURLKey].isString())
    {
        return std::nullopt;
    }
    const std::string text = userInfo[kURLKey].asString();
    if (text.empty())
    {
        return std::nullopt;
    }
    return Url::FromString(text);
}

void URLStarterBridge::ReceivedURLNotification(const std::string& payload)
{
    const std::optional<Url> url = URLFromPayload(payload);
    if (!url || !m_receivedURLCallback)
    {
        return;
    }
    m_receivedURLCallback(*url);
}
