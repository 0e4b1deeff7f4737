#include "gui/client/diagnostics/JitterRecorderFiles.h"

#include "gui/client/diagnostics/JitterRecorder.h"

namespace klgui
{

namespace
{

// One recorder file. The event log that holds it makes every call under its
// own mutex, as the recorder expects.
class RecorderEventFile : public klmultimedia::IJitterEventFile
{
public:
    explicit RecorderEventFile(std::unique_ptr<JitterRecorder> recorder)
        : m_recorder(std::move(recorder))
    {
    }

    void WriteHeader(const std::wstring& text) override { m_recorder->WriteHeader(text); }

    void WriteRecord(std::uint8_t type, std::int64_t timeUs, std::int32_t stamp) override
    {
        JitterRecord record;
        record.type = type;
        // The event's number is unsigned in the record; the bits are kept.
        record.value = static_cast<std::uint32_t>(stamp);
        record.timeStamp = timeUs;
        m_recorder->WriteRecord(record);
    }

    void Flush() override { m_recorder->Flush(); }

private:
    const std::unique_ptr<JitterRecorder> m_recorder;
};

}  // namespace

std::unique_ptr<klmultimedia::IJitterEventFile> JitterRecorderFiles::OpenEventFile(
    int mode, const std::wstring& baseName)
{
    auto recorder = std::make_unique<JitterRecorder>();
    const int recorderMode =
        mode == kModeText ? JitterRecorder::kModeText : JitterRecorder::kModeBinary;
    if (!recorder->Open(recorderMode, baseName))
        return nullptr;
    return std::make_unique<RecorderEventFile>(std::move(recorder));
}

std::FILE* JitterRecorderFiles::OpenMatrixFallback(const std::wstring& baseName, std::string& path)
{
    JitterRecorder::File stream;
    if (!JitterRecorder::OpenFile(baseName, stream, JitterRecorder::kModeMatrix, path))
        return nullptr;
    return stream.release();
}

}  // namespace klgui
