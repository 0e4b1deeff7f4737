#pragma once

#include <functional>
#include <string>

namespace kldatatransceiver
{
namespace CloudStorage
{

struct CloudStorageAuthentication;

// Keeps the signed-in account's cloud-storage authentications (for the
// picker page) in the account storage of the product's servers.
class ICloudStorageAccessManager
{
public:
    using TextCallback = std::function<void(const std::wstring&)>;

    virtual ~ICloudStorageAccessManager() = default;
    virtual void Init() = 0;
    virtual bool IsAvailable() = 0;
    // The stored authentications as JSON text.
    virtual void RequestCloudStorageAuthentications(const TextCallback& callback) = 0;
    // Merges the authentication into the stored list; the callback gets the
    // stored JSON text.
    virtual void SaveCloudStorageAuthentication(const CloudStorageAuthentication& authentication,
                                                const TextCallback& callback) = 0;
};

}  // namespace CloudStorage
}  // namespace kldatatransceiver
