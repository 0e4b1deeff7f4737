/*
 * Writes a jitter buffer's behaviour as three text matrices, one row for each get end, put start
 * and put end. Open prepares each file in a fixed order: free text first, then the matrix opening,
 * then the column names. After that PutStart, PutEnd and GetEnd append rows through WriteRow, and
 * everything goes through WriteRaw, which drops text when no file is open. Callers can therefore
 * log without checking whether Open succeeded.
 */
#include "media/voip/jitter/JitterBufferObserver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text/TextConversion.h"
#include "media/voip/jitter/IJitterBuffer.h"
#include "media/voip/jitter/JitterRecorderFiles.h"
#include "platform/files/SafeFileOpen.h"

namespace klmultimedia
{

namespace
{

constexpr const char* kMatrixExtension = ".m";

// The latency column: rounded by adding 0.5 and truncating.
std::int64_t RoundedLatency(double latency)
{
    // 12.4 becomes 12.9 and gives 12, while 12.5 becomes 13.0 and gives 13.
    const double value = latency + 0.5;
    // Written as a negated range test so that NaN, which fails both comparisons, also ends up as
    // 0. The bounds lie just inside the 64-bit range, because converting a double outside it is
    // undefined.
    if (!(value > -9.0e18 && value < 9.0e18))
    {
        return 0;
    }
    return static_cast<std::int64_t>(value);
}

struct ResultName
{
    const char* name;
    std::uint32_t value;
};

// The order in which the result mapping lists them.
constexpr ResultName kResultNames[] = {
    {"ResultSourcePacket", ResultSourcePacket},
    {"ResultNextSourcePacketReasonMissingSourcePacket",
     ResultNextSourcePacketReasonMissingSourcePacket},
    {"ResultEmptyReasonEmptyBuffer", ResultEmptyReasonEmptyBuffer},
    {"ResultEmptyReasonMissingSourcePacket", ResultEmptyReasonMissingSourcePacket},
    {"ResultEmptyReasonInsertion", ResultEmptyReasonInsertion},
    {"ResultEmptyReasonStatusRampingUp", ResultEmptyReasonStatusRampingUp},
    {"ResultEmptyReasonStatusShut", ResultEmptyReasonStatusShut},
};

}  // namespace

MatrixLogFile::~MatrixLogFile()
{
    Close();
}

bool MatrixLogFile::Open(const std::string& path)
{
    // A reused object first ends its previous matrix, so that file still gets its closing bracket.
    Close();
    int error = 0;
    m_file.reset(klplatform::OpenOwnFileNoFollow(path, "w", error, true));
    m_path = m_file ? path : std::string();
    if (!m_file)
    {
        if (const auto files = GetJitterRecorderFiles())
        {
            // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole path
            // is the name. "/a/JBB_std-GE-mat.m" becomes "JBB_std-GE-mat"; the extension goes
            // because the fallback takes a base name without it.
            std::string name = path.substr(path.find_last_of('/') + 1);
            if (name.size() >= 2 && name.compare(name.size() - 2, 2, kMatrixExtension) == 0)
            {
                name.resize(name.size() - 2);
            }
            m_file.reset(files->OpenMatrixFallback(klhelper::Utf8ToWString(name), m_path));
        }
    }
    return m_file != nullptr;
}

void MatrixLogFile::WriteRaw(const std::string& text)
{
    if (m_enabled && m_file)
    {
        std::fputs(text.c_str(), m_file.get());
        // Flushing here keeps the rows written so far on file even if the process ends abruptly.
        std::fflush(m_file.get());
    }
}

void MatrixLogFile::BeginMatrix()
{
    WriteRaw(klhelper::WStringToUtf8(m_matrixName) + " = [\n");
}

void MatrixLogFile::WriteColumnNames(std::initializer_list<const char*> names)
{
    for (const char* name : names)
    {
        // The percent sign starts a comment in MATLAB syntax, so the names may stand inside the
        // open bracket without becoming data.
        WriteRaw(std::string("%") + name + "\n");
    }
}

void MatrixLogFile::WriteRow(std::initializer_list<std::int64_t> values)
{
    std::string row;
    for (const auto value : values)
    {
        // The values 3, 7 and 40 give "3, 7, 40, ;", the semicolon ending the matrix row.
        row += std::to_string(value) + ", ";
    }
    WriteRaw(row + ";\n");
}

void MatrixLogFile::Close()
{
    // Makes a second Close harmless: the destructor calls it again after an explicit one, and the
    // bracket must be written only once.
    if (m_file)
    {
        WriteRaw("];");
        m_file.reset();
    }
}

JitterBufferObserver::JitterBufferObserver() = default;

JitterBufferObserver::~JitterBufferObserver() = default;

void JitterBufferObserver::SetDirectory(const std::wstring& directory)
{
    m_directory = directory;
    if (!m_directory.empty() && m_directory.back() != L'/')
    {
        m_directory += L'/';
    }
}

void JitterBufferObserver::Open(const std::wstring& name)
{
    m_name = name;
    // The name stays a name inside the folder.
    std::replace(m_name.begin(), m_name.end(), L'/', L'_');
    const std::string base = klhelper::WStringToUtf8(m_directory + L"JBB_" + m_name);

    m_getEnd.Open(base + "-GE-mat.m");
    m_getEnd.WriteRaw("%See JitterBufferObserver::WriteResultValueMapping()\n");
    // These assignments must come before BeginMatrix, since they are statements of their own and
    // cannot stand inside the matrix brackets.
    for (const auto& result : kResultNames)
    {
        m_getEnd.WriteRaw(std::string(result.name) + " = " + std::to_string(result.value) + ";\n");
    }
    m_getEnd.BeginMatrix();
    m_getEnd.WriteColumnNames({"consumerTime", "getResult", "frameStamp",
                               "numberOfDeletionsSinceLastGet", "targetLatency", "latency",
                               "bufferedWindowSize"});
    for (auto* put : {&m_putStart, &m_putEnd})
    {
        put->Open(base + (put == &m_putStart ? "-PS-mat.m" : "-PE-mat.m"));
        put->BeginMatrix();
        put->WriteColumnNames(
            {"consumerTime", "frameStamp", "targetLatency", "latency", "bufferedWindowSize"});
    }
}

void JitterBufferObserver::PutStart(std::int32_t getCount, std::int32_t stamp, std::uint32_t target,
                                    double latency, std::uint32_t entries)
{
    m_putStart.WriteRow({getCount, stamp, target, RoundedLatency(latency), entries});
}

void JitterBufferObserver::PutEnd(std::int32_t getCount, std::int32_t stamp, std::uint32_t target,
                                  double latency, std::uint32_t entries)
{
    m_putEnd.WriteRow({getCount, stamp, target, RoundedLatency(latency), entries});
}

void JitterBufferObserver::GetEnd(std::int32_t getCount, std::uint32_t result, std::int32_t stamp,
                                  std::uint32_t deletions, std::uint32_t target, double latency,
                                  std::uint32_t entries)
{
    // The order must match the column names given in Open. Signed and unsigned 32-bit values both
    // fit the 64-bit row type, so none changes its value.
    m_getEnd.WriteRow(
        {getCount, result, stamp, deletions, target, RoundedLatency(latency), entries});
}

}  // namespace klmultimedia
