#include "transport/base/AsioLibError.h"

#include <array>
#include <string>

namespace klasiolib
{
namespace error
{
namespace
{
constexpr std::array<const char*, 15> kMessages = {
    "RemoteSession is already ending",
    "Connection is already stopping",
    "Connection is already closing",
    "Connection SendQueue limit reached",
    "Final CCommand is already in SendQueue",
    "Ack handler not supported because CCommand V2 is not supported",
    "Wrong MagicCode",
    "Length too long",
    "Offset too short",
    "Offset too long",
    "Wrong state",
    "Not enough data",
    "No RemoteSession available",
    "No GatewaySession available",
    "Carrier missing",
};
}  // namespace

const char* asiolib_category_impl::name() const noexcept
{
    return "AsioLib";
}

std::string asiolib_category_impl::message(int code) const
{
    if (code >= 1 && code <= static_cast<int>(kMessages.size()))
    {
        return kMessages[static_cast<std::size_t>(code - 1)];
    }
    return "Unknown AsioLib-Error: " + std::to_string(code);
}

const boost::system::error_category& GetAsioLibCategory()
{
    // Built by static initialisation of the first call's guard; never freed
    // before the handlers that carry its codes.
    static const asiolib_category_impl category;
    return category;
}

boost::system::error_code make_error_code(asiolib_error code)
{
    return boost::system::error_code(static_cast<int>(code), GetAsioLibCategory());
}

}  // namespace error
}  // namespace klasiolib
