#include "gui/edition/customization/CustomConfigurationJson.h"

#include <json/json.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "core/logging/Logging.h"
#include "core/text/Base64.h"
#include "core/text/TextConversion.h"
#include "crypto/storeddata/BuiltInKeyEncryption.h"
#include "gui/edition/customization/CustomConfigurationJsonSignature.h"
#include "settings/json/JsonText.h"

namespace klcustomizable
{
namespace
{

struct TextDefinition
{
    int id;
    const wchar_t* key;
};
struct IntDefinition
{
    int id;
    const wchar_t* key;
    int defaultValue;
};
struct BoolDefinition
{
    int id;
    const wchar_t* key;
    bool defaultValue;
};

// Every text property defaults to the empty text.
constexpr TextDefinition kTextDefinitions[] = {
    {1, L"module"},  // first: CheckModule reads it from here
    {2, L"id"},
    {3, L"connection/gateway"},
    {4, L"appearance/title"},
    {5, L"appearance/explanation"},
    {6, L"appearance/textcolor"},
    {7, L"appearance/backgroundcolor"},
    {8, L"appearance/language"},
    {9, L"partnerlist/group"},
    {10, L"partnerlist/token"},
    {12, L"signature/checksum"},
    {13, L"signature/logochecksum"},
    {14, L"signature/disclaimerchecksum"},
    {15, L"meeting/meetingid"},
    {16, L"meeting/meetingpassword"},
    {17, L"partnerlist/pw"},
    {18, L"partnerlist/pwsalt"},
    {19, L"partnerlist/pwsrpid"},
    {20, L"partnerlist/sessionCodeGroup"},
};
constexpr IntDefinition kIntDefinitions[] = {
    {1, L"revision", 0},
    {2, L"partnerlist/account", 0},
    {3, L"partnerlist/tokenid", 0},
    {4, L"partnerlist/passwordsecurity", 4},
    {5, L"logging/writeconnectionlog", -1},
};
constexpr BoolDefinition kBoolDefinitions[] = {
    {1, L"partnerlist/allowinitchat", false},
    {2, L"partnerlist/showstatusicon", true},
    {3, L"logging/nosave", false},
    {4, L"logging/logincomingconnections", false},
    {5, L"logging/logoutgoingconnections", false},
    {6, L"logging/importsettings", false},
    {8, L"partnerlist/enableproblemdesc", false},
    {9, L"partnerlist/groupisservicequeue", true},
};

constexpr const char* kJsonFileName = "Kolmarinth.json";

template <typename Map>
auto FindDefinition(const Map& definitions, int id) -> typename Map::mapped_type
{
    const auto found = definitions.find(id);
    return found == definitions.end() ? nullptr : found->second;
}

}  // namespace

std::vector<std::wstring> AcceptedModules()
{
    static const std::vector<std::wstring> modules{L"Pockethelp"};
    return modules;
}

void CustomConfigurationJson::RegisterDefinitions()
{
    for (const auto& definition : kTextDefinitions)
    {
        m_stringDefinitions[definition.id] =
            std::make_shared<CustomPropertyDefinition<std::wstring>>(definition.key, L"");
    }
    for (const auto& definition : kIntDefinitions)
    {
        m_intDefinitions[definition.id] = std::make_shared<CustomPropertyDefinition<int>>(
            definition.key, definition.defaultValue);
    }
    for (const auto& definition : kBoolDefinitions)
    {
        m_boolDefinitions[definition.id] = std::make_shared<CustomPropertyDefinition<bool>>(
            definition.key, definition.defaultValue);
    }
}

bool CustomConfigurationJson::Load(const std::vector<std::wstring>& acceptedModules,
                                   bool skipSignature)
{
    RegisterDefinitions();
    m_valid = false;
    std::error_code error;
    if (!std::filesystem::exists(klhelper::WStringToUtf8(GetJsonFilePath()), error) || error)
    {
        return false;
    }
    if (!ParseJsonFile())
    {
        return false;
    }
    std::wstring module;
    const bool accepted = CheckModule(module, acceptedModules);
    if (accepted && !skipSignature)
    {
        ReadSignature();
    }
    m_valid = accepted;
    return m_valid;
}

bool CustomConfigurationJson::ReadSignature()
{
    CustomConfigurationJsonSignature signature;
    signature.ReadFromFile(klhelper::WStringToUtf8(FilePath(L"Kolmarinth.sig")));
    return true;
}

std::wstring CustomConfigurationJson::GetJsonFilePath() const
{
    return FilePath(klhelper::Utf8ToWString(kJsonFileName));
}

std::vector<std::wstring> CustomConfigurationJson::GetFileNames() const
{
    return {L"Kolmarinth.json", L"disclaimer.txt", L"logo.png", L"Kolmarinth.sig"};
}

bool CustomConfigurationJson::ParseJsonFile()
{
    const std::wstring path = GetJsonFilePath();
    std::ifstream file(klhelper::WStringToUtf8(path), std::ios::binary);
    if (!file)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CustomConfigurationJson::ParseJsonFile: Failed to open stream "
                                L"onto %1%") %
                path,
            klhelper::LogLevelError);
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::string errors;
    if (!ParseJsonText(text, errors))
    {
        klhelper::Log(
            klhelper::LogFormat(L"CustomConfigurationJson::ParseJsonFile: Failed to parse json "
                                L"file: %1%") %
                klhelper::Utf8ToWString(errors),
            klhelper::LogLevelError);
        return false;
    }
    return true;
}

bool CustomConfigurationJson::ParseJsonText(const std::string& text, std::string& errors)
{
    Json::Value root;
    if (!klhelper::ReadJsonText(text, root, errors))
    {
        return false;
    }
    // A document that is no object holds no properties; taken as malformed.
    if (!root.isObject())
    {
        errors = "the document is not an object";
        return false;
    }
    m_texts.clear();
    m_integers.clear();
    Flatten(root, L"");
    return true;
}

void CustomConfigurationJson::Flatten(const Json::Value& object, const std::wstring& prefix)
{
    for (auto member = object.begin(); member != object.end(); ++member)
    {
        std::wstring key = prefix;
        if (!prefix.empty())
        {
            key += L'/';
        }
        key += klhelper::Utf8ToWString(member.name());
        const Json::Value& value = *member;
        switch (value.type())
        {
            case Json::intValue:
                // Integers beyond 32 bits cannot be what any property means.
                if (value.asInt64() >= std::numeric_limits<int>::min() &&
                    value.asInt64() <= std::numeric_limits<int>::max())
                {
                    m_integers[key] = static_cast<int>(value.asInt64());
                }
                break;
            case Json::uintValue:
                if (value.asUInt64() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
                {
                    m_integers[key] = static_cast<int>(value.asUInt64());
                }
                break;
            case Json::booleanValue:
                m_integers[key] = value.asBool() ? 1 : 0;
                break;
            case Json::stringValue:
                m_texts[key] = klhelper::Utf8ToWString(value.asString());
                break;
            case Json::objectValue:
                Flatten(value, key);
                break;
            default:
                break;
        }
    }
}

bool CustomConfigurationJson::CheckModule(std::wstring& module,
                                          const std::vector<std::wstring>& acceptedModules) const
{
    // The key comes from the table itself: the check may run before a load
    // registered the definitions.
    const auto found = m_texts.find(kTextDefinitions[0].key);
    if (found == m_texts.end())
    {
        klhelper::Log(L"CustomConfigurationJson::CheckModule: Module entry missing!",
                      klhelper::LogLevelError);
        return false;
    }
    module = found->second;
    for (const auto& accepted : acceptedModules)
    {
        if (accepted == module)
        {
            return true;
        }
    }
    return false;
}

bool CustomConfigurationJson::GetBoolProperty(int id) const
{
    const auto definition = FindDefinition(m_boolDefinitions, id);
    if (!definition)
    {
        return false;
    }
    if (m_valid)
    {
        const auto found = m_integers.find(definition->key);
        if (found != m_integers.end())
        {
            return found->second != 0;
        }
    }
    return definition->defaultValue;
}

int CustomConfigurationJson::GetIntProperty(int id) const
{
    const auto definition = FindDefinition(m_intDefinitions, id);
    if (!definition)
    {
        return 0;
    }
    if (m_valid)
    {
        const auto found = m_integers.find(definition->key);
        if (found != m_integers.end())
        {
            return found->second;
        }
    }
    return definition->defaultValue;
}

const std::wstring* CustomConfigurationJson::StoredText(int id) const
{
    const auto definition = FindDefinition(m_stringDefinitions, id);
    if (!definition || !m_valid)
    {
        return nullptr;
    }
    const auto found = m_texts.find(definition->key);
    return found == m_texts.end() ? nullptr : &found->second;
}

std::wstring CustomConfigurationJson::GetStringProperty(int id) const
{
    if (const auto* stored = StoredText(id))
    {
        return *stored;
    }
    const auto definition = FindDefinition(m_stringDefinitions, id);
    return definition ? definition->defaultValue : std::wstring();
}

std::wstring CustomConfigurationJson::GetEncryptedStringProperty(int id) const
{
    const auto* stored = StoredText(id);
    if (stored == nullptr)
    {
        return GetStringProperty(id);
    }
    const std::string cipher = klhelper::Base64Decode(klhelper::WStringToUtf8(*stored));
    const klhelper::ByteArrayTuple plain =
        klhelper::DecryptWithBuiltInKey(reinterpret_cast<const std::uint8_t*>(cipher.data()),
                                        static_cast<std::uint32_t>(cipher.size()), 0);
    std::wstring text = plain.Empty()
                            ? std::wstring()
                            : klhelper::Utf16ToWString(plain.Data(), plain.Length() & ~1U, false);
    while (!text.empty() && text.back() == L'\0')
    {
        text.pop_back();
    }
    return text;
}

std::shared_ptr<ICustomConfiguration> CreateCustomConfiguration(
    const std::wstring& folder, const std::vector<std::wstring>& acceptedModules,
    bool skipSignature)
{
    auto configuration = std::make_shared<CustomConfigurationJson>(folder);
    if (!configuration->Load(acceptedModules, skipSignature))
    {
        return nullptr;
    }
    return configuration;
}

std::shared_ptr<ICustomConfiguration> LoadNewestCustomConfiguration(
    const std::vector<std::wstring>& folders, const std::vector<std::wstring>& acceptedModules,
    bool skipSignature)
{
    std::shared_ptr<ICustomConfiguration> newest;
    for (const auto& folder : folders)
    {
        auto configuration = CreateCustomConfiguration(folder, acceptedModules, skipSignature);
        if (configuration && (!newest || newest->GetIntProperty(kPropertyRevision) <
                                             configuration->GetIntProperty(kPropertyRevision)))
        {
            newest = std::move(configuration);
        }
    }
    return newest;
}

}  // namespace klcustomizable
