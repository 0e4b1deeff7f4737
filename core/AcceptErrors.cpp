/*
 * Singles out accept errors caused by exhausted descriptors or memory, or by a connection aborted
 * before it was accepted; any other code, success included, yields false.
 */
#include "core/io/AcceptErrors.h"

#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>

namespace klhelper
{

bool IsTransientAcceptError(const boost::system::error_code& error)
{
    return error == boost::asio::error::no_descriptors ||  // EMFILE
           error == boost::system::errc::too_many_files_open_in_system ||
           error == boost::asio::error::connection_aborted ||
           error == boost::asio::error::no_buffer_space || error == boost::asio::error::no_memory;
}

}  // namespace klhelper
