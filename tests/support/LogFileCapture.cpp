#include "tests/support/LogFileCapture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/logging/CLogging.h"
#include "core/text/TextConversion.h"

namespace kltest
{

LogFileCapture::LogFileCapture(int level)
{
    klhelper::CLogging& logger = klhelper::CLogging::Instance();
    // Tests that share a process must not see each other's lines: a logger
    // that is paused or still in its start-up mode keeps what earlier tests
    // logged and would write it into this capture. Off first, then unpaused
    // (an unpaused logger that is off drops what it holds), and only then
    // pointed at this capture's home: unpausing a logger that is on would
    // write the old lines into the new file.
    logger.SetLoggingEnabled(false);
    logger.SetPaused(false);
    m_homeVariable.emplace("KL_HOME", m_home.Path());
    logger.SetLogLevel(level);
    logger.SetLoggingEnabled(true);
    m_path = klhelper::WStringToUtf8(logger.GetLogFilePath());
}

LogFileCapture::~LogFileCapture()
{
    klhelper::CLogging::Instance().SetPaused(false);
    klhelper::CLogging::Instance().SetLoggingEnabled(false);
}

std::vector<std::string> LogFileCapture::Lines() const
{
    std::vector<std::string> lines;
    std::ifstream file(m_path);
    std::string line;
    while (std::getline(file, line))
    {
        lines.push_back(line);
    }
    return lines;
}

std::string LogFileCapture::Text() const
{
    std::ifstream file(m_path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool LogFileCapture::Contains(const std::string& text) const
{
    return Text().find(text) != std::string::npos;
}

bool LogFileCapture::WaitForLine(const std::string& text, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Contains(text))
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::size_t LogFileCapture::CountContaining(const std::string& text) const
{
    std::size_t count = 0;
    for (const std::string& line : Lines())
    {
        if (line.find(text) != std::string::npos)
        {
            ++count;
        }
    }
    return count;
}

}  // namespace kltest
