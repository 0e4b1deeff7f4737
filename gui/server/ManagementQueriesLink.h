#pragma once

#include "session/authentication/AuthenticationPublicKey.h"

namespace klgui
{

// The public-key method's view of the process-wide managed-device link:
// the rights query is the link's flags request, the key query its key
// request.
class ManagementQueriesLink : public klshared::IManagementQueries
{
public:
    void RequestRights(const ManagementID& management,
                       std::function<void(std::uint32_t)> answer) override;
    void RequestPublicKey(
        const ManagementID& management,
        std::function<void(std::shared_ptr<klencrypt::CryptoKeyRSA>)> answer) override;
};

}  // namespace klgui
