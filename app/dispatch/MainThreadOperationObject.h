#pragma once

#include <functional>
#include <memory>

// Carries one function object through the main loop's queue: a box is made
// per posting, queued, and started once on the main thread. Starting empties
// the box, so that what the function captured is released right after it ran,
// on the thread that ran it. One thread at a time uses a box.
class MainThreadOperationObject
{
public:
    using Operation = std::function<void()>;
    using ReturnOperation = std::function<long()>;

    static std::shared_ptr<MainThreadOperationObject> InitWithMainThreadOperation(
        Operation operation);
    static std::shared_ptr<MainThreadOperationObject> InitWithMainThreadReturnOperation(
        ReturnOperation operation);

    MainThreadOperationObject() = default;

    Operation MtOperation() const { return m_mtOperation; }
    void SetMtOperation(Operation operation) { m_mtOperation = std::move(operation); }
    ReturnOperation MtrOperation() const { return m_mtrOperation; }
    void SetMtrOperation(ReturnOperation operation) { m_mtrOperation = std::move(operation); }

    // Runs a copy of the operation, then empties the box; nothing when empty.
    void Start();
    // The same with the returning operation; 0 when it is empty.
    long StartAndReturn();

private:
    Operation m_mtOperation;
    ReturnOperation m_mtrOperation;
};
