#pragma once

#include <string>
#include <vector>

namespace klcustomizable
{

// One stored custom configuration: the files of one folder. Objects are held
// through shared pointers, loaded once and then only read; Delete and Update
// change the files on disk, never the object. Main thread, no locks.
class ICustomConfiguration
{
public:
    virtual ~ICustomConfiguration() = default;

    // Reads the configuration; true when it is meant for one of
    // `acceptedModules`. `skipSignature` leaves the signature record unread.
    virtual bool Load(const std::vector<std::wstring>& acceptedModules, bool skipSignature) = 0;
    virtual bool ReadSignature() = 0;
    // Removes the configuration's files from its folder (the folder stays).
    virtual bool Delete() = 0;
    // Copies the configuration's files into `targetFolder`, which must exist.
    virtual bool Update(const std::wstring& targetFolder) = 0;
    virtual std::wstring GetConfigurationFolder() const = 0;
    virtual std::wstring GetJsonFilePath() const = 0;
    virtual std::wstring GetLogoFilePath() const = 0;
    virtual std::wstring GetDisclaimerFilePath() const = 0;
    // The names of the configuration's files, the only ones Delete and
    // Update touch.
    virtual std::vector<std::wstring> GetFileNames() const = 0;
    virtual bool GetBoolProperty(int id) const = 0;
    virtual int GetIntProperty(int id) const = 0;
    virtual std::wstring GetStringProperty(int id) const = 0;
    virtual std::wstring GetEncryptedStringProperty(int id) const = 0;
};

}  // namespace klcustomizable
