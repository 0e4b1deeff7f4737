#include "core/system/CoreLibrary.h"

#include <zlib.h>

#include <mutex>

namespace klhelper
{

void InitCoreLibrary()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // zlib builds its CRC-32 tables on first use when it was configured
                       // to make them at run time; asking for them here, before any other
                       // thread exists, keeps that first use off the transport threads
                       // that checksum the encrypted command pieces. With the usual
                       // built-in tables this costs nothing.
                       //
                       // Nothing else needs preparing in this process: the asynchronous
                       // I/O layer (boost.asio) creates its per-thread call-stack key
                       // during static initialisation, and no image-primitives library
                       // with a processor dispatch is linked.
                       static_cast<void>(get_crc_table());
                   });
}

}  // namespace klhelper
