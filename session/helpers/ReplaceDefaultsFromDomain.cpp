#include "session/helpers/ReplaceDefaultsFromDomain.h"

#include "platform/files/PathComponents.h"
#include "settings/userdefaults/UserDefaultsMigration.h"

namespace klshared
{

void ReplaceDefaultsFromDomain(const std::optional<std::string>& folder,
                               const std::string& fileName, const std::string& targetDomain)
{
    const std::string source =
        folder ? klplatform::AppendPathComponent(*folder, fileName) : fileName;
    klhelper::UserDefaultsMigration::ReplaceDefaultsInDomainWithDefaultsFromDomain(targetDomain,
                                                                                   source);
}

}  // namespace klshared
