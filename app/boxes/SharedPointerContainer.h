#pragma once

#include <memory>

// A box that lets a core object travel through containers, notifications and
// copies while its ownership stays counted. A copy of the box shares the
// object. Boxes compare by identity, not by the object they hold.
class SharedPointerContainer
{
public:
    SharedPointerContainer() = default;
    explicit SharedPointerContainer(std::shared_ptr<void> pointer) : m_pointer(std::move(pointer))
    {
    }

    static std::shared_ptr<SharedPointerContainer> Create()
    {
        return std::make_shared<SharedPointerContainer>();
    }
    static std::shared_ptr<SharedPointerContainer> CreateWithSharedPointer(
        std::shared_ptr<void> pointer)
    {
        return std::make_shared<SharedPointerContainer>(std::move(pointer));
    }

    // A new box of the same object.
    std::shared_ptr<SharedPointerContainer> Copy() const
    {
        return std::make_shared<SharedPointerContainer>(m_pointer);
    }

    std::shared_ptr<void> GetSharedPointer() const { return m_pointer; }
    void SetSharedPointer(std::shared_ptr<void> pointer) { m_pointer = std::move(pointer); }

    // The held object as the type it was stored as.
    template <typename T>
    std::shared_ptr<T> Get() const
    {
        return std::static_pointer_cast<T>(m_pointer);
    }

private:
    std::shared_ptr<void> m_pointer;
};
