#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "core/io/IOStrand.h"
#include "transport/base/TransportTimer.h"

namespace klasiolib
{

class CHttpConnection;

// The page an incoming HTTP connection answers to "/selftest": a table with
// the machine's ID, host name and version, rows and text that an optional
// test provider adds, and the verdicts on the test and on the network. The
// provider gets 4 seconds; without one the page is finished at once.
//
// Threads: StartSelftest runs on the connection's strand; the run step, the
// time-out and the provider's completion run on the self-test's own strand.
// The connection keeps the self-test; the self-test holds the connection
// weakly, and writes nothing once it is gone. The page is sent once.
class CSelftest : public std::enable_shared_from_this<CSelftest>
{
public:
    using ProviderCompletion =
        std::function<void(const std::string& rows, const std::string& text, bool networkOK)>;
    using TestProvider = std::function<void(ProviderCompletion)>;

    static constexpr std::chrono::microseconds kTimeout{4000000};

    enum Result : int
    {
        NotRun = 0,
        Passed = 1,
        TimedOut = 3
    };

    // The process-wide provider slot (empty: none); any thread.
    static void SetTestProvider(TestProvider provider);

    CSelftest();
    ~CSelftest();
    CSelftest(const CSelftest&) = delete;
    CSelftest& operator=(const CSelftest&) = delete;

    void StartSelftest(const std::shared_ptr<CHttpConnection>& connection);

private:
    void Run();
    void HandleTimeout(const boost::system::error_code& error);
    void ProviderFinished(const std::string& rows, const std::string& text, bool networkOK);
    void Finish();
    void WriteRow(const std::string& name, const std::string& value);

    int m_Result = NotRun;
    std::weak_ptr<CHttpConnection> m_Connection;
    std::ostringstream m_Report;
    std::int64_t m_StartTime = 0;
    std::string m_ProviderRows;
    std::string m_ProviderText;
    bool m_NetworkOK = true;
    bool m_Finished = false;
    klhelper::IOStrand m_Strand;
    TransportTimer m_Timer;
};

}  // namespace klasiolib
