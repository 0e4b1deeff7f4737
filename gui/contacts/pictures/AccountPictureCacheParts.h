#pragma once

#include <memory>

#include "gui/contacts/pictures/AccountPictureTypes.h"

namespace klgui
{

// The downloader and the uploader that the process-wide picture cache is
// made with (AccountPictureCacheOSX::GetInstance): the program's own, over
// the process's I/O service, secure channel and working proxy. The cache
// also copes with an empty one (it then fetches, respectively uploads,
// nothing). Any thread.
std::unique_ptr<PictureDownloader> MakeAccountPictureDownloader();
std::shared_ptr<PictureUploader> MakeAccountPictureUploader();

}  // namespace klgui
