#include "gui/contacts/pictures/AccountPictureCacheParts.h"

#include <cstdlib>
#include <string>

#include "gui/contacts/pictures/AccountPictureDownload.h"
#include "gui/contacts/pictures/upload/AccountPictureUpload.h"

namespace klgui
{

namespace
{

// The authorities the picture service's certificates are checked against:
// the system's, unless KL_PICTURES_CA_FILE names a PEM file (the test
// servers' own authority on loopback).
std::string PicturesCaFile()
{
    const char* file = std::getenv("KL_PICTURES_CA_FILE");
    return file ? file : "";
}

}  // namespace

std::unique_ptr<PictureDownloader> MakeAccountPictureDownloader()
{
    AccountPictureDownload::Environment environment;
    environment.caCertificateFile = PicturesCaFile();
    return std::make_unique<AccountPictureDownload>(environment);
}

std::shared_ptr<PictureUploader> MakeAccountPictureUploader()
{
    AccountPictureUpload::Environment environment;
    environment.caCertificateFile = PicturesCaFile();
    return AccountPictureUpload::Create(environment);
}

}  // namespace klgui
