#include "datatransfer/filesharing/FSFileInfo.h"

#include <atomic>

namespace kldatatransceiver
{
namespace FileSharing
{
namespace
{
// 32 bits wrap only after 2^32 records in one run. Atomic, although records
// are made on the main thread, because it costs nothing.
std::atomic<std::uint32_t> g_lastFileInfoId{0};
}  // namespace

FSFileInfo::FSFileInfo() : m_id(++g_lastFileInfoId) {}

}  // namespace FileSharing
}  // namespace kldatatransceiver
