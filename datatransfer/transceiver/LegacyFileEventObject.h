#pragma once

#include <cstdint>
#include <string>

#include "core/identity/ParticipantIdentifier.h"

namespace kldatatransceiver
{

// The record of one file operation (types 1 to 21) that the stream features
// report to their file-event listeners; passed by value.
class LegacyFileEventObject
{
public:
    explicit LegacyFileEventObject(std::uint32_t type) : m_type(type) {}

    std::uint32_t GetType() const { return m_type; }
    void SetType(std::uint32_t type) { m_type = type; }
    // Value 1: byte count of a progress step, or a length.
    std::uint32_t GetParam1() const { return m_value1; }
    void SetParam1(std::uint32_t value) { m_value1 = value; }
    // Value 2: identifier of a file entry.
    std::uint32_t GetParam2() const { return m_value2; }
    void SetParam2(std::uint32_t value) { m_value2 = value; }
    // Value 3: group, stream or transmission identifier.
    std::uint32_t GetFileId() const { return m_value3; }
    void SetFileId(std::uint32_t value) { m_value3 = value; }
    std::uint64_t GetSize() const { return m_size; }
    void SetSize(std::uint64_t size) { m_size = size; }
    const std::wstring& GetPath() const { return m_path; }
    void SetPath(const std::wstring& path) { m_path = path; }
    const std::wstring& GetSecondText() const { return m_secondText; }
    void SetSecondText(const std::wstring& text) { m_secondText = text; }
    klhelper::ParticipantIdentifier GetParticipant() const { return m_participant; }
    void SetParticipant(const klhelper::ParticipantIdentifier& participant)
    {
        m_participant = participant;
    }
    std::uint32_t GetIndex() const { return m_index; }
    void SetIndex(std::uint32_t index) { m_index = index; }
    // The decision in force when a question is asked: 0 none, 2 skip all,
    // 4 overwrite all.
    std::uint32_t GetDecision() const { return m_decision; }
    void SetDecision(std::uint32_t decision) { m_decision = decision; }

private:
    std::uint32_t m_type;
    std::uint32_t m_value1 = 0;
    std::uint32_t m_value2 = 0;
    std::uint32_t m_value3 = 0;
    std::uint64_t m_size = 0;
    std::wstring m_path;
    std::wstring m_secondText;
    klhelper::ParticipantIdentifier m_participant;
    std::uint32_t m_index = 0;
    std::uint32_t m_decision = 0;
};

}  // namespace kldatatransceiver
