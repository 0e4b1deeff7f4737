#pragma once

#include <list>
#include <memory>
#include <mutex>

#include "settings/records/IMessageBox.h"

namespace klshared
{

// Keeps the message boxes that one owner opened, so that it can close one
// of them later and all of them when it goes away (the destructor does).
//
// Threads: every operation may run on any thread; one non-recursive mutex
// guards the list. CloseMessageBox calls a box's Close under that mutex, so
// a box's close handling must not call back into the same handler from the
// same thread; CloseAllMessageBoxes closes outside the mutex.
class CKLMessageBoxHandler
{
public:
    CKLMessageBoxHandler();
    virtual ~CKLMessageBoxHandler();
    CKLMessageBoxHandler(const CKLMessageBoxHandler&) = delete;
    CKLMessageBoxHandler& operator=(const CKLMessageBoxHandler&) = delete;

    // First drops the boxes that are done and no longer visible, then
    // appends the new box.
    void AddMessageBox(const std::shared_ptr<IMessageBox>& box);
    // Drops the boxes that are done and no longer visible.
    void PruneClosedBoxes();
    // Closes and drops the first visible box of that category and ID;
    // nothing when there is none.
    void CloseMessageBox(int category, int number);
    // A listed box of that category and ID is visible.
    bool HasOpenMessageBox(int category, int number) const;
    // Closes every listed box, open or not; the list keeps its entries until
    // the next AddMessageBox prunes them.
    void CloseAllMessageBoxes();

private:
    mutable std::mutex m_mutex;
    std::list<std::shared_ptr<IMessageBox>> m_boxes;
};

}  // namespace klshared
