// A customised module's configuration files, which come from a download or
// the bundle: the JSON property file and the signature record. The first
// byte chooses the reader. A document that parses must answer every property
// without failing; a signature record that is read again from the same text
// gives the same entries.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "gui/edition/customization/CustomConfigurationJson.h"
#include "gui/edition/customization/CustomConfigurationJsonSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size == 0)
    {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
    {
        klcustomizable::CustomConfigurationJson configuration(L"/nonexistent");
        std::string errors;
        if (configuration.ParseJsonText(text, errors))
        {
            std::wstring module;
            configuration.CheckModule(module, klcustomizable::AcceptedModules());
            for (int id = 0; id <= 21; ++id)
            {
                configuration.GetBoolProperty(id);
                configuration.GetIntProperty(id);
                configuration.GetStringProperty(id);
                configuration.GetEncryptedStringProperty(id);
            }
        }
        return 0;
    }
    klcustomizable::CustomConfigurationJsonSignature signature;
    if (signature.DeserializeFromString(text))
    {
        klcustomizable::CustomConfigurationJsonSignature again;
        klfuzz::Require(again.DeserializeFromString(text) &&
                        again.Entries() == signature.Entries());
    }
    return 0;
}
