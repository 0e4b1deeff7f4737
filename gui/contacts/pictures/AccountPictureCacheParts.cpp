#include "gui/contacts/pictures/AccountPictureCacheParts.h"

namespace klgui
{

// The process-wide cache's downloader and uploader are made by these two
// functions; an empty one leaves the cache serving what it holds.
std::unique_ptr<PictureDownloader> MakeAccountPictureDownloader()
{
    return nullptr;
}

std::shared_ptr<PictureUploader> MakeAccountPictureUploader()
{
    return nullptr;
}

}  // namespace klgui
