#pragma once

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klhelper
{

// Accept failures that a later attempt may not meet again: lack of file
// descriptors, buffers or memory, or a peer that aborted before the accept.
// Accept servers retry after a short delay instead of going deaf.
bool IsTransientAcceptError(const boost::system::error_code& error);

}  // namespace klhelper
