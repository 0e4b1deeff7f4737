#pragma once

#include <functional>
#include <memory>

#include "network/master/MasterRequest.h"

namespace klencrypt
{
class CryptoKey;
}

namespace klnetwork
{

class KLSessionInformation;

// What the outgoing-session creators use of objects outside the session
// set-up: where master requests go, the machine's own private key from the
// secure channel and the session statistics' first traffic report. A field
// left empty is the process's own (the configured master, the secure
// channel's key, the statistics member of the session); tests set their own.
//
// Threads: any; the functions are called without a lock held.
struct OutgoingSessionServices
{
    using KeyHandler = std::function<void(const std::shared_ptr<klencrypt::CryptoKey>&)>;

    std::function<MasterRoute()> masterRoute;
    // Runs the handler once, with an empty key when there is none.
    std::function<void(KeyHandler)> requestOwnPrivateKey;
    // The first per-second traffic report of a connected session.
    std::function<void(KLSessionInformation&)> reportTraffic;
};

// The services in use, with every empty field filled with the default.
OutgoingSessionServices GetOutgoingSessionServices();
// Replaces the services; empty fields fall back to the defaults.
void SetOutgoingSessionServices(OutgoingSessionServices services);

}  // namespace klnetwork
