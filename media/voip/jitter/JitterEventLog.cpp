/*
 * Turns pipeline units and playout ticks into typed, timestamped records in a file supplied by the
 * installed jitter recorder. Open chooses the format and obtains the file, OnData and OnTick map
 * their input to an event type, and Record does the writing. One mutex guards the mode and the
 * file, so records may arrive while another thread opens or closes the log.
 */
#include "media/voip/jitter/JitterEventLog.h"

#include "core/logging/Logging.h"
#include "core/text/dates/TimeMicroseconds.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/jitter/JitterRecorderFiles.h"

namespace klmultimedia
{

namespace
{

constexpr int kTextMode = 3;

}  // namespace

JitterEventLog::JitterEventLog() = default;

JitterEventLog::~JitterEventLog()
{
    Close();
}

void JitterEventLog::Open(int mode, const std::wstring& name, const std::wstring& header)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_mode = mode;
    // The old file goes before the mode is looked at, so reopening with mode 0 switches a running
    // log off.
    m_file.reset();
    if (mode == 0)
    {
        return;
    }
    const auto files = GetJitterRecorderFiles();
    if (!files)
    {
        klhelper::Log(L"JitterLog: no jitter recorder in this process, \"JitterLog-" + name +
                          L"\" is not written",
                      klhelper::LogLevelWarning);
        return;
    }
    // The setting's numbers are not the recorder's: 3 selects kModeText, whose value is 2, while a
    // setting of 2 selects binary.
    m_file = files->OpenEventFile(
        mode == kTextMode ? IJitterRecorderFiles::kModeText : IJitterRecorderFiles::kModeBinary,
        L"JitterLog-" + name);
    if (m_file)
    {
        m_file->WriteHeader(header);
    }
}

void JitterEventLog::OnData(const MultimediaPipeline::DataPtr& unit)
{
    if (!unit)
    {
        return;
    }
    switch (unit->GetKind())
    {
        case MultimediaPipeline::DataKindSenderStatus:
        {
            // The kind checked by the switch is what justifies this unchecked cast.
            const auto& status =
                static_cast<const MultimediaPipeline::ControlDataSenderStatus&>(*unit);
            Record(status.GetStatus() != 0 ? SenderSending : SenderStopped,
                   unit->GetSequenceNumber());
            break;
        }
        case MultimediaPipeline::DataKindEncodedAudioFrame:
            Record(EncodedFrame, unit->GetSequenceNumber());
            break;
        case MultimediaPipeline::DataKindMuteChannel:
            Record(MuteChannel, unit->GetSequenceNumber());
            break;
        case MultimediaPipeline::DataKindReset:
            Record(ResetUnit, unit->GetSequenceNumber());
            break;
        default:
            break;
    }
}

void JitterEventLog::OnTick(bool reset)
{
    // A tick belongs to no frame, so its stamp is 0.
    Record(reset ? ResetTick : PlayoutTick, 0);
}

void JitterEventLog::Record(std::uint8_t type, std::int32_t stamp)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_mode != 0 && m_file)
    {
        // The time is read under the lock, so records are written in the order in which their
        // times were taken.
        m_file->WriteRecord(type, klhelper::GetTimeMicroseconds(), stamp);
    }
}

void JitterEventLog::Close()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file)
    {
        m_file->Flush();
        m_file.reset();
    }
}

}  // namespace klmultimedia
