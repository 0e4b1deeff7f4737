/*
 * Boxes one callable, void or long-returning, for a single run. A factory fills the matching slot,
 * and that slot's start method runs a copy and then clears it, so a second start finds nothing to
 * run.
 */
#include "app/dispatch/MainThreadOperationObject.h"

std::shared_ptr<MainThreadOperationObject> MainThreadOperationObject::InitWithMainThreadOperation(
    Operation operation)
{
    auto box = std::make_shared<MainThreadOperationObject>();
    box->SetMtOperation(std::move(operation));
    return box;
}

std::shared_ptr<MainThreadOperationObject>
MainThreadOperationObject::InitWithMainThreadReturnOperation(ReturnOperation operation)
{
    auto box = std::make_shared<MainThreadOperationObject>();
    box->SetMtrOperation(std::move(operation));
    return box;
}

void MainThreadOperationObject::Start()
{
    if (!m_mtOperation)
    {
        return;
    }
    {
        // The copy goes before the box is emptied, so both release their
        // captures here.
        const Operation operation = m_mtOperation;
        operation();
    }
    // Reached only when the operation returned normally; one that throws leaves the box filled.
    m_mtOperation = nullptr;
}

long MainThreadOperationObject::StartAndReturn()
{
    if (!m_mtrOperation)
    {
        return 0;
    }
    long result = 0;
    {
        const ReturnOperation operation = m_mtrOperation;
        result = operation();
    }
    m_mtrOperation = nullptr;
    return result;
}
