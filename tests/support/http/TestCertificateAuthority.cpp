#include "tests/support/http/TestCertificateAuthority.h"

#include <vector>

#include "tests/support/ProcessRunner.h"
#include "tests/support/http/ServerProcess.h"

namespace kltest
{

bool TestCertificateAuthority::Create(const std::string& folder, std::string& failure)
{
    caCertificate = folder + "/ca.crt";
    serverCertificate = folder + "/server.crt";
    serverKey = folder + "/server.key";
    const std::string caKey = folder + "/ca.key";
    const std::string request = folder + "/server.csr";
    const std::string extensions = folder + "/server.ext";
    WriteTextFile(extensions,
                  "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    const std::vector<std::vector<std::string>> steps = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", caKey, "-out", caCertificate,
         "-days", "2", "-subj", "/CN=Loopback Test CA"},
        {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", serverKey, "-out", request, "-subj",
         "/CN=127.0.0.1"},
        {"x509", "-req", "-in", request, "-CA", caCertificate, "-CAkey", caKey, "-CAcreateserial",
         "-out", serverCertificate, "-days", "2", "-extfile", extensions},
    };
    for (const auto& step : steps)
    {
        const ProcessResult result = RunOpenSsl(step, ErrorOutput::Capture);
        if (result.exitStatus != 0)
        {
            failure = result.output;
            return false;
        }
    }
    return true;
}

}  // namespace kltest
