#include "crypto/deployment/BuiltInRootCertificates.h"

#include "crypto/certificates/Certificate.h"
#include "crypto/deployment/DeploymentCertificates.h"

namespace klencrypt
{

Certificate ReadRootCertificate(const klhelper::ByteArrayTuple& table, bool useTestRoot)
{
    const std::uint32_t size = DeploymentCertificates::RootRecordSize;
    const std::uint32_t offset = useTestRoot ? size : 0;
    if (table.Length() < offset + size)
    {
        return Certificate();
    }
    return Certificate(klhelper::ByteArrayTuple::Copy(table.Data() + offset, size));
}

const Certificate& GetBuiltInRootCertificate(bool useTestRoot)
{
    // Function statics: initialised once under the language's thread-safe
    // initialisation (retried when it throws), destroyed at exit.
    if (useTestRoot)
    {
        static const Certificate testRoot =
            ReadRootCertificate(DeploymentCertificates::RootCertificateTable(), true);
        return testRoot;
    }
    static const Certificate productionRoot =
        ReadRootCertificate(DeploymentCertificates::RootCertificateTable(), false);
    return productionRoot;
}

}  // namespace klencrypt
