#include "gui/contacts/pictures/AccountPictureCacheParts.h"

namespace klgui
{

// Made by these two functions: none yet, so the cache serves what it holds
// and fetches and uploads nothing.
std::unique_ptr<PictureDownloader> MakeAccountPictureDownloader()
{
    return nullptr;
}

std::shared_ptr<PictureUploader> MakeAccountPictureUploader()
{
    return nullptr;
}

}  // namespace klgui
