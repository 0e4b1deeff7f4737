#include "session/helpers/ReplaceDefaultsFromDomain.h"

#include <boost/filesystem/path.hpp>

#include "settings/userdefaults/UserDefaultsMigration.h"

namespace klshared
{

void ReplaceDefaultsFromDomain(const std::optional<std::string>& folder,
                               const std::string& fileName, const std::string& targetDomain)
{
    const std::string source =
        folder ? (boost::filesystem::path(*folder) / fileName).string() : fileName;
    klhelper::UserDefaultsMigration::ReplaceDefaultsInDomainWithDefaultsFromDomain(targetDomain,
                                                                                   source);
}

}  // namespace klshared
