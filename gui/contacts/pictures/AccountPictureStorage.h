#pragma once

#include <set>
#include <string>

#include "gui/contacts/pictures/AccountPictureEntries.h"

namespace Json
{
class Value;
}

namespace klgui
{

// The picture cache's folder of one signed-in account: the index
// "pictures.cache" (JSON) naming each account's base address and picture
// files, and one ".dat" file per stored picture holding the downloaded body
// unchanged.
//
// Holds no state: every operation works on a folder path (UTF-8) and on the
// cache's account map, which the caller guards. Any thread; nothing throws,
// failures are logged and reported as false.
class AccountPictureStorage
{
public:
    static constexpr const char* kIndexFileName = "pictures.cache";
    // Indexes of an older version are ignored (and overwritten later).
    static constexpr unsigned kIndexVersion = 2;

    // Fills `accounts` from the folder's index, keeping the accounts it
    // does not name. True when the index was read and every account and
    // picture in it was valid; an invalid one is left out (an account whose
    // pictures are no list keeps its base address), a missing, damaged or
    // older index reads nothing.
    static bool ReadPictures(const std::string& folder, AccountPictureMap& accounts);
    // Rewrites the index from `accounts` and deletes the folder's regular
    // files that it does not name. Every step runs even when one fails.
    static bool WritePictures(const std::string& folder, const AccountPictureMap& accounts);
    static bool CreateCacheFolder(const std::string& folder);

    // A whole picture file; fails without a log line when it is missing.
    static bool ReadFile(const std::string& path, klhelper::ByteArrayTuple& data);
    static bool WriteFile(const std::string& path, const klhelper::ByteArrayTuple& data);
    // "<random GUID, lowercase 8-4-4-4-12>.dat".
    static std::string NewPictureFileName();

    // Whether an index's "PictureFileName" names a file directly inside the
    // folder, as NewPictureFileName makes them: not empty, no path
    // separator, not "." and nowhere "..". Any other name could reach
    // outside.
    static bool IsPlainFileName(const std::string& name);

    // The index reader after the parse: reads the accounts of a document
    // of version 2 or later, nothing of any other. False for another
    // version and when an account could not be read.
    static bool ReadIndexDocument(const Json::Value& document, AccountPictureMap& accounts);

private:
    static bool ReadJsonFile(const std::string& path, Json::Value& document);
    static bool ReadAccountPicturesMapFromJson(const Json::Value& document,
                                               AccountPictureMap& accounts);
    static bool ReadAccountPicturesFromJson(const Json::Value& account,
                                            AccountPictureMap& accounts);
    static bool ReadPicture(const Json::Value& picture, std::map<unsigned, PictureEntry>& pictures);
    static bool WriteAccountPicturesMapToJson(const AccountPictureMap& accounts,
                                              Json::Value& document, const std::string& folder,
                                              std::set<std::string>& used);
    static bool WritePicturesArray(const std::map<unsigned, PictureEntry>& pictures,
                                   Json::Value& account, const std::string& folder,
                                   std::set<std::string>& used);
    static bool WritePictureFileName(const PictureEntry& entry, Json::Value& picture,
                                     const std::string& folder, std::set<std::string>& used);
    static bool WriteJsonFile(const std::string& path, const Json::Value& document);
    static bool CleanupUnusedFiles(const std::string& folder, const std::set<std::string>& used);
};

}  // namespace klgui
