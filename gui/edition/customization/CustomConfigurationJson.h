#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/edition/customization/CustomConfigurationBase.h"

namespace Json
{
class Value;
}

namespace klcustomizable
{

// Property ids of a configuration file (callers pass these numbers).
enum CustomStringProperty : int
{
    kPropertyModule = 1,
    kPropertyId = 2,
    kPropertyTitle = 4,
    kPropertyExplanation = 5,
    kPropertyTextColor = 6,
    kPropertyBackgroundColor = 7,
    kPropertyGroup = 9,
    kPropertyToken = 10,
    kPropertyPasswordVerifier = 17,
    kPropertyPasswordSalt = 18,
    kPropertyPasswordSrpId = 19,
};
enum CustomIntProperty : int
{
    kPropertyRevision = 1,
    kPropertyAccount = 2,
    kPropertyTokenId = 3,
    kPropertyPasswordSecurity = 4,
};
enum CustomBoolProperty : int
{
    kPropertyAllowInitChat = 1,
    kPropertyShowStatusIcon = 2,
    kPropertyEnableProblemDescription = 8,
    kPropertyGroupIsServiceQueue = 9,
};

// The configuration read from a folder's "Kolmarinth.json": nested objects
// flattened into slash-joined keys, integers and booleans in one table, texts
// in another. The file comes from outside; anything malformed makes the
// configuration invalid, never a crash. Main thread.
class CustomConfigurationJson : public CustomConfigurationBase
{
public:
    using CustomConfigurationBase::CustomConfigurationBase;

    bool Load(const std::vector<std::wstring>& acceptedModules, bool skipSignature) override;
    // Reads the signature record and drops it; always true, since nothing
    // depends on it.
    bool ReadSignature() override;
    std::wstring GetJsonFilePath() const override;
    std::vector<std::wstring> GetFileNames() const override;
    bool GetBoolProperty(int id) const override;
    int GetIntProperty(int id) const override;
    std::wstring GetStringProperty(int id) const override;
    std::wstring GetEncryptedStringProperty(int id) const override;

    bool ParseJsonFile();
    bool CheckModule(std::wstring& module, const std::vector<std::wstring>& acceptedModules) const;

    // Parses a document's text into the value tables (what ParseJsonFile
    // does with the file's content); false, with `errors` set, when it is not
    // a JSON object.
    bool ParseJsonText(const std::string& text, std::string& errors);

private:
    void RegisterDefinitions();
    void Flatten(const Json::Value& object, const std::wstring& prefix);
    const std::wstring* StoredText(int id) const;

    std::map<std::wstring, std::wstring> m_texts;
    std::map<std::wstring, int> m_integers;
};

// The modules a configuration may be meant for in this edition.
std::vector<std::wstring> AcceptedModules();

// The configuration of `folder` when it loads, else empty.
std::shared_ptr<ICustomConfiguration> CreateCustomConfiguration(
    const std::wstring& folder, const std::vector<std::wstring>& acceptedModules,
    bool skipSignature);

// The configuration with the highest revision among `folders`; on equal
// revisions the earlier folder's. Empty when none loads.
std::shared_ptr<ICustomConfiguration> LoadNewestCustomConfiguration(
    const std::vector<std::wstring>& folders, const std::vector<std::wstring>& acceptedModules,
    bool skipSignature);

}  // namespace klcustomizable
