/*
 * Keeps the state of views that only show something and hands it out in two forms: Describe fills
 * a ViewDescription, and PrintedValue gives the text of the printed line. Setters for one value go
 * through Change, while those that replace several values together write them in one hold of the
 * tree lock and report the change once it is released. PrintedValue takes no lock itself, because
 * NamedValueView::PrintedLine calls it with the tree lock held. Progress goes its own way and
 * tells the window about the one bar that moved.
 */
#include "platform/application/windows/views/DisplayViews.h"

#include <algorithm>

#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{

TextView::TextView(std::string name, std::string text, TextStyle style)
    : NamedValueView("Text", std::move(name)), m_text(std::move(text)), m_style(style)
{
}

std::string TextView::GetText() const
{
    const auto lock = ViewTreeLock();
    // The copy is made before the lock is released, so the caller's text stays as it is through a
    // later SetText.
    return m_text;
}

void TextView::SetText(std::string text)
{
    Change(m_text, std::move(text));
}

void TextView::SetStyle(TextStyle style)
{
    Change(m_style, style);
}

void TextView::SetTextColour(std::string colour)
{
    Change(m_colour, std::move(colour));
}

std::string TextView::GetTextColour() const
{
    const auto lock = ViewTreeLock();
    return m_colour;
}

void TextView::SetAlignment(ViewAlignment alignment)
{
    Change(m_alignment, alignment);
}

ViewAlignment TextView::GetAlignment() const
{
    const auto lock = ViewTreeLock();
    return m_alignment;
}

void TextView::SetWraps(bool wraps)
{
    Change(m_wraps, wraps);
}

void TextView::SetElides(bool elides)
{
    Change(m_elides, elides);
}

void TextView::SetSelectable(bool selectable)
{
    Change(m_selectable, selectable);
}

void TextView::Describe(ViewDescription& description) const
{
    // The base fills in its part first, so what is set below stands over anything it wrote to the
    // same fields.
    HeadlessView::Describe(description);
    description.kind = ViewKind::Text;
    description.text = m_text;
    description.style = m_style;
    description.textColour = m_colour;
    description.alignment = m_alignment;
    description.wraps = m_wraps;
    description.elides = m_elides;
    description.selectable = m_selectable;
}

std::string TextView::PrintedValue() const
{
    return m_text;
}

ImageView::ImageView(std::string name, std::string picture, double width, double height)
    : NamedValueView("Image", std::move(name)),
      m_picture(std::move(picture)),
      m_width(width),
      m_height(height)
{
}

// The empty name means PrintedLine returns nothing for such a view, unless it is named later.
ImageView::ImageView(const ImageRef& image) : ImageView("", image.name, image.width, image.height)
{
}

ImageRef ImageView::GetImage() const
{
    const auto lock = ViewTreeLock();
    return {m_picture, m_width, m_height};
}

std::string ImageView::GetPicture() const
{
    const auto lock = ViewTreeLock();
    return m_picture;
}

void ImageView::SetPicture(std::string picture)
{
    Change(m_picture, std::move(picture));
}

// Width and height change in one hold of the lock, so GetImage cannot return the new width with
// the old height. The change is reported even when the size is the same as before.
void ImageView::SetPictureSize(double width, double height)
{
    {
        const auto lock = ViewTreeLock();
        m_width = width;
        m_height = height;
    }
    StateChanged();
}

void ImageView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::Image;
    description.picture.normal = m_picture;
    description.pictureWidth = m_width;
    description.pictureHeight = m_height;
}

std::string ImageView::PrintedValue() const
{
    return m_picture;
}

namespace
{

// Gives back the pixels only when they are there and whole, otherwise null. The constructor and
// both setters pass their pixels through here, so m_pixels is either null or whole and the other
// methods need only test for null.
std::shared_ptr<const PicturePixels> WholeOrNone(std::shared_ptr<const PicturePixels> pixels)
{
    return pixels && pixels->IsWhole() ? std::move(pixels) : nullptr;
}

}  // namespace

// The base is initialised before the members, so NameFor still reads the account before it is
// moved into m_account.
PixelPictureView::PixelPictureView(std::string account, std::string placeholder,
                                   std::shared_ptr<const PicturePixels> pixels)
    : NamedValueView("Picture", NameFor(account)),
      m_account(std::move(account)),
      m_placeholder(std::move(placeholder)),
      m_pixels(WholeOrNone(std::move(pixels)))
{
}

// The result is never empty, so a view named by it has a printed line even without an account.
std::string PixelPictureView::NameFor(const std::string& account)
{
    return account.empty() ? "Picture" : "Picture " + account;
}

std::string PixelPictureView::GetAccount() const
{
    const auto lock = ViewTreeLock();
    return m_account;
}

void PixelPictureView::SetAccount(std::string account)
{
    {
        const auto lock = ViewTreeLock();
        // The same account again leaves without renaming, so the window is not printed for
        // nothing.
        if (m_account == account)
        {
            return;
        }
        // Copied, not moved: NameFor needs the account again after the lock is released.
        m_account = account;
    }
    // Prints the window again.
    SetName(NameFor(account));
}

std::string PixelPictureView::GetPlaceholder() const
{
    const auto lock = ViewTreeLock();
    return m_placeholder;
}

void PixelPictureView::SetPlaceholder(std::string placeholder)
{
    Change(m_placeholder, std::move(placeholder));
}

std::shared_ptr<const PicturePixels> PixelPictureView::GetPixels() const
{
    const auto lock = ViewTreeLock();
    return m_pixels;
}

void PixelPictureView::SetPixels(std::shared_ptr<const PicturePixels> pixels)
{
    Change(m_pixels, WholeOrNone(std::move(pixels)));
}

void PixelPictureView::SetPicture(std::string account, std::string placeholder,
                                  std::shared_ptr<const PicturePixels> pixels)
{
    // Done before the comparison, so that pixels that are not whole compare as null. A view
    // already on its placeholder that is given such pixels with the same account and placeholder
    // then counts as unchanged.
    pixels = WholeOrNone(std::move(pixels));
    bool renamed = false;
    {
        const auto lock = ViewTreeLock();
        // Pixels are compared by pointer, not by content: a new object holding an equal picture
        // counts as a change.
        if (m_account == account && m_placeholder == placeholder && m_pixels == pixels)
        {
            return;
        }
        // Must be worked out before m_account is overwritten, as it decides below between SetName
        // and StateChanged.
        renamed = m_account != account;
        m_account = account;
        m_placeholder = std::move(placeholder);
        m_pixels = std::move(pixels);
    }
    // One print, with the new name.
    if (renamed)
    {
        SetName(NameFor(account));
    }
    else
    {
        StateChanged();
    }
}

void PixelPictureView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::PixelPicture;
    // The placeholder's name goes along even when there are pixels; null pixels are what marks the
    // placeholder as the picture to show.
    description.picture.normal = m_placeholder;
    description.pixels = m_pixels;
    // A stack drops the frame of the views it places: the picture keeps its
    // size.
    const WindowFrame frame = GetFrame();
    description.pictureWidth = frame.width;
    description.pictureHeight = frame.height;
}

std::string PixelPictureView::PrintedValue() const
{
    if (!m_pixels)
    {
        return "placeholder";
    }
    return std::to_string(m_pixels->width) + "x" + std::to_string(m_pixels->height);
}

ColourBoxView::ColourBoxView(std::string name, std::string fill, std::string border)
    : NamedValueView("Box", std::move(name)), m_fill(std::move(fill)), m_border(std::move(border))
{
}

void ColourBoxView::SetColours(std::string fill, std::string border)
{
    {
        const auto lock = ViewTreeLock();
        // Only when both colours are equal is there nothing to do; a change of either one stores
        // the pair and reports it once.
        if (m_fill == fill && m_border == border)
        {
            return;
        }
        m_fill = std::move(fill);
        m_border = std::move(border);
    }
    StateChanged();
}

std::string ColourBoxView::GetFill() const
{
    const auto lock = ViewTreeLock();
    return m_fill;
}

void ColourBoxView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::ColourBox;
    description.fill = m_fill;
    description.border = m_border;
}

// With fill "red" and border "grey" this gives "fill red, border grey"; with the border alone the
// value is still empty at the second test, so it gives "border grey" without the comma. With
// neither the value is empty, but a named box still prints its line.
std::string ColourBoxView::PrintedValue() const
{
    std::string value;
    if (!m_fill.empty())
    {
        value = "fill " + m_fill;
    }
    if (!m_border.empty())
    {
        value += (value.empty() ? "border " : ", border ") + m_border;
    }
    return value;
}

ProgressView::ProgressView(std::string name) : NamedValueView("Progress", std::move(name)) {}

void ProgressView::SetProgress(double share)
{
    // Every negative share becomes exactly -1, so two busy values compare equal below: -0.2 and -5
    // both store -1, and the second call does nothing. A share of 1.7 stores 1, and 0.42 stays as
    // it is.
    const double progress = share < 0 ? -1.0 : std::min(share, 1.0);
    {
        const auto lock = ViewTreeLock();
        if (m_progress == progress)
        {
            return;
        }
        m_progress = progress;
    }
    // The bar's size stays as it was: the desktop views move this bar alone.
    if (const auto window = GetWindow())
    {
        // Takes the place of StateChanged here. shared_from_this needs the view to be owned by a
        // shared_ptr; a bar without a window does not get this far and just keeps the value for
        // the next Describe.
        window->ViewProgressChanged(
            std::static_pointer_cast<const ProgressView>(shared_from_this()));
    }
}

void ProgressView::SetColours(std::string fill, std::string track)
{
    {
        const auto lock = ViewTreeLock();
        m_fill = std::move(fill);
        m_track = std::move(track);
    }
    StateChanged();
}

double ProgressView::GetProgress() const
{
    const auto lock = ViewTreeLock();
    return m_progress;
}

void ProgressView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::Progress;
    description.progress = m_progress;
    description.fill = m_fill;
    // The track's colour travels in the border field, so whoever draws a Progress description must
    // read border as the track.
    description.border = m_track;
}

std::string ProgressView::PrintedValue() const
{
    if (m_progress < 0)
    {
        return "busy";
    }
    return std::to_string(ProgressPercent(m_progress)) + "%";
}

}  // namespace klplatform
