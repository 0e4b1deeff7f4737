/*
 * Makes a throwaway certificate authority by running openssl, then hands the same three PEM files
 * to every folder that asks. MakeAuthority runs the openssl steps in a temporary folder, and
 * Create keeps the resulting texts in function statics. Later calls skip openssl, write those
 * texts out and fill in the struct's paths.
 */
#include "tests/support/http/TestCertificateAuthority.h"

#include <mutex>
#include <vector>

#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/http/ServerProcess.h"

namespace kltest
{
namespace
{

constexpr const char* kCaCertificateName = "ca.crt";
constexpr const char* kServerCertificateName = "server.crt";
constexpr const char* kServerKeyName = "server.key";

// Makes the authority and the server's certificate in `folder`.
bool MakeAuthority(const std::string& folder, std::string& failure)
{
    // Needed only while signing: this key is not among the names Create copies out.
    const std::string caKey = folder + "/ca.key";
    const std::string caCertificate = folder + "/" + kCaCertificateName;
    const std::string request = folder + "/server.csr";
    const std::string extensions = folder + "/server.ext";
    WriteTextFile(extensions,
                  "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    // The order matters: the first step makes the authority's key and certificate, the second the
    // server's key and request, and the third signs that request with the first step's files. With
    // -nodes the keys stay unencrypted, so openssl asks for no passphrase.
    const std::vector<std::vector<std::string>> steps = {
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", caKey, "-out", caCertificate, "-days", "2", "-subj", "/CN=Loopback Test CA"},
        {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         folder + "/" + kServerKeyName, "-out", request, "-subj", "/CN=127.0.0.1"},
        {"x509", "-req", "-in", request, "-CA", caCertificate, "-CAkey", caKey, "-CAcreateserial",
         "-out", folder + "/" + kServerCertificateName, "-days", "2", "-extfile", extensions},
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

}  // namespace

bool TestCertificateAuthority::Create(const std::string& folder, std::string& failure)
{
    // Made once, in a folder of its own, and kept as the files' texts; a
    // failure is kept too, so that every caller hears it.
    static std::mutex mutex;
    static bool made = false;
    static std::string madeFailure;
    static std::vector<std::string> texts;
    const std::vector<std::string> names = {kCaCertificateName, kServerCertificateName,
                                            kServerKeyName};
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!made)
        {
            made = true;
            const TempDir making;
            // An empty failure text counts as success below, so a failure without openssl output
            // needs a text of its own.
            if (!MakeAuthority(making.Path(), madeFailure) && madeFailure.empty())
            {
                madeFailure = "openssl could not make the test authority";
            }
            if (madeFailure.empty())
            {
                for (const std::string& name : names)
                {
                    texts.push_back(ReadTextFile(making.File(name)));
                }
            }
        }
        // After a failure texts is still empty, so 0 texts against 3 names marks it.
        if (texts.size() != names.size())
        {
            failure = madeFailure;
            return false;
        }
    }
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        if (!WriteTextFile(folder + "/" + names[index], texts[index]))
        {
            failure = "could not write " + folder + "/" + names[index];
            return false;
        }
    }
    // Set only after all three writes succeed, so a failed call leaves the paths as they were.
    caCertificate = folder + "/" + kCaCertificateName;
    serverCertificate = folder + "/" + kServerCertificateName;
    serverKey = folder + "/" + kServerKeyName;
    return true;
}

}  // namespace kltest
