#include "network/statistics/SessionStatisticsValues.h"

#include <array>
#include <limits>

#include "core/master/MasterReportFields.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "platform/process/SharedSlot.h"

namespace klnetwork
{
namespace
{

using Kind = SessionStatisticsValues::Kind;

constexpr std::uint8_t kStatisticsType = klhelper::masterreport::statistics::kType;
constexpr std::uint8_t kMasterClass = klhelper::masterreport::kClass;
constexpr int kSessionNumberRow = 1;

// The kinds of rows 0 to 128 (row 6 does not exist). The master reads the
// rows by number and width, so neither may change.
constexpr Kind F = SessionStatisticsValues::KindFlag;
constexpr Kind B = SessionStatisticsValues::KindByte;
constexpr Kind S = SessionStatisticsValues::KindShort;
constexpr Kind I = SessionStatisticsValues::KindInt;
constexpr Kind T2 = SessionStatisticsValues::KindText2;
constexpr Kind TL = SessionStatisticsValues::KindText1000;
constexpr Kind T10 = SessionStatisticsValues::KindText10;
constexpr Kind X = SessionStatisticsValues::KindNone;
constexpr std::array<Kind, SessionStatisticsValues::kRowCount> kRowKinds = {
    I, I, B, B,  I, B, X, T10, T10, T2, I, F,  B, F,   F, F,  // 0-15
    B, F, F, F,  F, F, B, F,   F,   F,  F, F,  B, B,   F, F,  // 16-31
    B, B, I, I,  F, F, F, F,   F,   F,  F, F,  F, F,   F, F,  // 32-47
    F, F, F, F,  B, B, F, F,   F,   B,  B, F,  F, F,   F, F,  // 48-63
    F, F, F, F,  F, F, F, F,   F,   F,  F, S,  B, F,   F, F,  // 64-79
    F, F, B, F,  F, F, F, F,   F,   F,  F, F,  F, F,   B, F,  // 80-95
    B, F, B, B,  B, S, S, S,   TL,  F,  F, I,  S, T10, F, B,  // 96-111
    F, B, F, TL, B, B, I, F,   TL,  TL, I, TL, B, B,   I, I,  // 112-127
    I};                                                       // 128

std::size_t TextLimit(Kind kind)
{
    switch (kind)
    {
        case SessionStatisticsValues::KindText2:
            return 2;
        case SessionStatisticsValues::KindText1000:
            return 1000;
        case SessionStatisticsValues::KindText10:
            return 10;
        default:
            return 0;
    }
}

bool FitsKind(Kind kind, std::int64_t value)
{
    switch (kind)
    {
        case SessionStatisticsValues::KindFlag:
            return value >= 0 && value <= 1;
        case SessionStatisticsValues::KindByte:
            return value >= 0 && value <= 255;
        case SessionStatisticsValues::KindShort:
            return value >= std::numeric_limits<std::int16_t>::min() &&
                   value <= std::numeric_limits<std::int16_t>::max();
        case SessionStatisticsValues::KindInt:
            return value >= std::numeric_limits<std::int32_t>::min() &&
                   value <= std::numeric_limits<std::int32_t>::max();
        case SessionStatisticsValues::KindInt64:
            return true;
        default:
            return false;
    }
}

bool IsNumberKind(Kind kind)
{
    return kind <= SessionStatisticsValues::KindInt64;
}

// Little-endian, as wide as the row's kind.
void AddNumber(klhelper::BCommand& command, std::uint8_t number, Kind kind, std::int64_t value)
{
    const std::size_t width = kind <= SessionStatisticsValues::KindByte    ? 1
                              : kind == SessionStatisticsValues::KindShort ? 2
                              : kind == SessionStatisticsValues::KindInt   ? 4
                                                                           : 8;
    std::uint8_t bytes[8] = {};
    const auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < width; ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    command.AddParam(number, bytes, static_cast<std::int32_t>(width));
}

klplatform::SharedSlot<SessionStatisticsValues> g_machineValues;
std::mutex g_buildMutex;

}  // namespace

SessionStatisticsValues::Kind SessionStatisticsValues::GetKind(int row)
{
    return row >= 0 && row < kRowCount ? kRowKinds[static_cast<std::size_t>(row)] : KindNone;
}

void SessionStatisticsValues::SetValue(int row, std::int64_t value)
{
    if (!FitsKind(GetKind(row), value))
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rows[row].number = value;
}

void SessionStatisticsValues::SetText(int row, const std::wstring& text)
{
    const Kind kind = GetKind(row);
    if (kind == KindNone || (IsNumberKind(kind) && !text.empty()) || text.size() > TextLimit(kind))
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rows[row].text = text;
}

bool SessionStatisticsValues::GetCell(int row, Cell& cell) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_rows.find(row);
    if (found == m_rows.end())
    {
        return false;
    }
    cell = found->second;
    return true;
}

void SessionStatisticsValues::WriteToCommand(klhelper::BCommand& command) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [row, cell] : m_rows)
    {
        const Kind kind = GetKind(row);
        const auto number = static_cast<std::uint8_t>(row);
        if (IsNumberKind(kind))
        {
            if (cell.number != 0)
            {
                AddNumber(command, number, kind, cell.number);
            }
        }
        else if (!cell.text.empty())
        {
            command.AddParam(number, cell.text);
        }
    }
}

void SessionStatisticsValues::SetFromCommand(const klhelper::BCommand& command)
{
    // The interface's statistics values for the session's table and for
    // the machine's share one form.
    namespace statisticsvalue = klhelper::ipccontrol::statisticsvalue;
    const int row = static_cast<int>(command.GetParamUInt(statisticsvalue::kSlot).second);
    const auto number = command.GetParamINT64(statisticsvalue::kValue);
    if (number.first == 8)
    {
        SetValue(row, number.second);
        return;
    }
    SetText(row, command.GetParamString(statisticsvalue::kText).second);
}

std::shared_ptr<SessionStatisticsValues> GetMachineStatisticsValues()
{
    return g_machineValues.Get();
}

void SetMachineStatisticsValues(std::shared_ptr<SessionStatisticsValues> values)
{
    g_machineValues.Set(std::move(values));
}

bool BuildSessionStatisticsCommand(const SessionStatisticsValues& session,
                                   std::uint32_t sessionNumber, klhelper::BCommand& command)
{
    std::lock_guard<std::mutex> lock(g_buildMutex);
    command = klhelper::BCommand(kStatisticsType, kMasterClass, nullptr);
    if (const auto machine = GetMachineStatisticsValues())
    {
        machine->SetValue(kSessionNumberRow, static_cast<std::int64_t>(sessionNumber));
        machine->WriteToCommand(command);
    }
    session.WriteToCommand(command);
    return true;
}

}  // namespace klnetwork
