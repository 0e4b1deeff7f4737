#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/url/Url.h"
#include "platform/application/notifications/DistributedNotificationCenter.h"

// Carries a URL from one process of the product to the interface running as
// an agent, through the user's distributed notification
// "com.kolmarinth.urlStarterBridge". The payload is a JSON object with one
// entry: "URLStarterBridgeDistributedNotificationURL" = the URL's text.
//
// The bridge observes the notification on the center it is given and calls
// its callback on the center's executor (the main loop). Construction,
// destruction and the callback property belong to that thread; after the
// destructor returned the callback is not called again.
class URLStarterBridge
{
public:
    using ReceivedURLCallback = std::function<void(const Url& url)>;

    static constexpr const char* kNotificationName = "com.kolmarinth.urlStarterBridge";
    static constexpr const char* kURLKey = "URLStarterBridgeDistributedNotificationURL";

    static std::unique_ptr<URLStarterBridge> UrlStarterBridgeWithCallback(
        ReceivedURLCallback callback,
        std::shared_ptr<klplatform::DistributedNotificationCenter> center);

    // Observes the notification on `center` (which must not be null).
    URLStarterBridge(ReceivedURLCallback callback,
                     std::shared_ptr<klplatform::DistributedNotificationCenter> center);
    // Ends the observation.
    ~URLStarterBridge();
    URLStarterBridge(const URLStarterBridge&) = delete;
    URLStarterBridge& operator=(const URLStarterBridge&) = delete;

    // Posts the URL to every process of the user that observes, in the
    // user's notification folder (or the given one). False when it could not
    // be posted (logged).
    static bool SendURL(const Url& url);
    static bool SendURL(const Url& url, const std::string& folder);

    // The URL of a payload: none unless the payload is a JSON object whose
    // entry holds a non-empty, valid URL. Any thread.
    static std::optional<Url> URLFromPayload(const std::string& payload);

    // A received payload: the callback gets the URL when the payload holds
    // one and a callback is set; anything else is ignored.
    void ReceivedURLNotification(const std::string& payload);

    const ReceivedURLCallback& GetReceivedURLCallback() const { return m_receivedURLCallback; }
    void SetReceivedURLCallback(ReceivedURLCallback callback)
    {
        m_receivedURLCallback = std::move(callback);
    }

private:
    ReceivedURLCallback m_receivedURLCallback;
    std::shared_ptr<klplatform::DistributedNotificationCenter> m_center;
    klplatform::DistributedNotificationCenter::ObserverId m_observer = 0;
};
