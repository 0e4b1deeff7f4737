#pragma once

namespace klhelper
{

// Base record of a process that the program starts or attaches to; derived
// classes implement how. The owner sets and reads both fields.
class ProcessBase
{
public:
    virtual ~ProcessBase() = default;

    // Starts or attaches to the process.
    virtual bool Start() = 0;

    int GetProcessId() const { return m_processId; }
    void SetProcessId(int processId) { m_processId = processId; }
    bool GetState() const { return m_state; }
    void SetState(bool state) { m_state = state; }

private:
    int m_processId = 0;
    bool m_state = false;
};

}  // namespace klhelper
