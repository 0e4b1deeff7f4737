/*
 * Keeps the process-wide jitter recorder behind a mutex; each caller gets its own shared
 * reference, so replacing the recorder doesn't destroy one still in use.
 */
#include "media/voip/jitter/JitterRecorderFiles.h"

#include <mutex>

namespace klmultimedia
{

namespace
{

std::mutex g_filesMutex;
std::shared_ptr<IJitterRecorderFiles> g_files;

}  // namespace

void InstallJitterRecorderFiles(std::shared_ptr<IJitterRecorderFiles> files)
{
    const std::lock_guard<std::mutex> lock(g_filesMutex);
    g_files = std::move(files);
}

std::shared_ptr<IJitterRecorderFiles> GetJitterRecorderFiles()
{
    const std::lock_guard<std::mutex> lock(g_filesMutex);
    return g_files;
}

}  // namespace klmultimedia
