#pragma once

#include <memory>

#include "gui/contacts/pictures/AccountPictureTypes.h"

namespace klgui
{

// The downloader and the uploader that the process-wide picture cache is
// made with (AccountPictureCacheOSX::GetInstance). Either may be empty: the
// cache then fetches, respectively uploads, nothing. Any thread.
std::unique_ptr<PictureDownloader> MakeAccountPictureDownloader();
std::shared_ptr<PictureUploader> MakeAccountPictureUploader();

}  // namespace klgui
