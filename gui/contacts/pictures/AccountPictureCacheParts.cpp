#include "gui/contacts/pictures/AccountPictureCacheParts.h"

#include "gui/contacts/pictures/AccountPictureDownload.h"
#include "gui/contacts/pictures/AccountPictureUpload.h"

namespace klgui
{

std::unique_ptr<PictureDownloader> MakeAccountPictureDownloader()
{
    return std::make_unique<AccountPictureDownload>();
}

std::shared_ptr<PictureUploader> MakeAccountPictureUploader()
{
    return AccountPictureUpload::Create();
}

}  // namespace klgui
