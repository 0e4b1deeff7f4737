#include "settings/records/MessageBoxHandler.h"

namespace klshared
{

CKLMessageBoxHandler::CKLMessageBoxHandler() = default;

CKLMessageBoxHandler::~CKLMessageBoxHandler()
{
    CloseAllMessageBoxes();
}

void CKLMessageBoxHandler::AddMessageBox(const std::shared_ptr<IMessageBox>& box)
{
    if (!box)
    {
        return;
    }
    PruneClosedBoxes();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.push_back(box);
}

void CKLMessageBoxHandler::PruneClosedBoxes()
{
    std::list<std::shared_ptr<IMessageBox>> pruned;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto entry = m_boxes.begin(); entry != m_boxes.end();)
    {
        const auto next = std::next(entry);
        if ((*entry)->IsDone() && !(*entry)->IsVisible())
        {
            // Released after the lock (declared before it), in case the
            // last reference goes.
            pruned.splice(pruned.end(), m_boxes, entry);
        }
        entry = next;
    }
}

void CKLMessageBoxHandler::CloseMessageBox(int category, int number)
{
    std::shared_ptr<IMessageBox> closed;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto entry = m_boxes.begin(); entry != m_boxes.end(); ++entry)
    {
        const std::shared_ptr<IMessageBox> box = *entry;
        if (box->IsVisible() && box->GetCategory() == category && box->GetID() == number)
        {
            box->Close();
            closed = box;
            m_boxes.erase(entry);
            return;
        }
    }
}

bool CKLMessageBoxHandler::HasOpenMessageBox(int category, int number) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::shared_ptr<IMessageBox>& box : m_boxes)
    {
        if (box->IsVisible() && box->GetCategory() == category && box->GetID() == number)
        {
            return true;
        }
    }
    return false;
}

void CKLMessageBoxHandler::CloseAllMessageBoxes()
{
    std::list<std::shared_ptr<IMessageBox>> copy;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        copy = m_boxes;
    }
    for (const std::shared_ptr<IMessageBox>& box : copy)
    {
        box->Close();
    }
}

}  // namespace klshared
