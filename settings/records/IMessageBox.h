#pragma once

namespace klshared
{

// A message box, shown locally or by another process on this one's behalf.
// The smallest form that the message-box handler needs; the session
// framework owns the boxes.
class IMessageBox
{
public:
    // Categories given by the owners.
    enum Category : int
    {
        CategoryOther = 0,
        CategoryShownByOtherProcess = 1,
        CategorySessionList = 2,
        CategoryInvitation = 3
    };

    IMessageBox(int number, int category) : m_number(number), m_category(category) {}
    virtual ~IMessageBox() = default;
    IMessageBox(const IMessageBox&) = delete;
    IMessageBox& operator=(const IMessageBox&) = delete;

    // Closes the box without an answer; harmless when it is closed already.
    virtual void Close() = 0;
    // True while the box is shown.
    virtual bool IsOpen() const = 0;

    int GetNumber() const { return m_number; }
    int GetCategory() const { return m_category; }
    // Set when the box is created: once closed, its handler may drop it.
    bool IsAutoRemove() const { return m_autoRemove; }

protected:
    void SetAutoRemove(bool autoRemove) { m_autoRemove = autoRemove; }

private:
    int m_number;
    int m_category;
    bool m_autoRemove = true;
};

}  // namespace klshared
