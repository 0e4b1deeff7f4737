#pragma once

#include <memory>
#include <string>

#include "platform/application/windows/views/NamedValueView.h"
#include "platform/application/windows/views/PicturePixels.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{

// Views that show something and take nothing. Each prints as
// "<name>: <value>" when it has a name (NamedValueView). Main thread for
// changes; any thread reads.

// A text the user reads, in a style and a named colour. Prints its text.
class TextView : public NamedValueView
{
public:
    explicit TextView(std::string name = "", std::string text = "",
                      TextStyle style = TextStyle::Body);

    std::string GetText() const;
    void SetText(std::string text);
    void SetStyle(TextStyle style);
    // The colour by name; empty: the desktop's text colour.
    void SetTextColour(std::string colour);
    std::string GetTextColour() const;
    void SetAlignment(ViewAlignment alignment);
    ViewAlignment GetAlignment() const;
    void SetWraps(bool wraps);
    // One line that may be shortened in the middle where its room is too
    // narrow; it prints whole.
    void SetElides(bool elides);
    void SetSelectable(bool selectable);

    void Describe(ViewDescription& description) const override;

protected:
    std::string PrintedValue() const override;

private:
    std::string m_text;
    TextStyle m_style;
    std::string m_colour;
    ViewAlignment m_alignment = ViewAlignment::Leading;
    bool m_wraps = false;
    bool m_elides = false;
    bool m_selectable = false;
};

// A picture by name at a size in points (0: its own). Prints the picture's
// name.
class ImageView : public NamedValueView
{
public:
    explicit ImageView(std::string name = "", std::string picture = "", double width = 0,
                       double height = 0);
    // An unnamed view of that picture, stretched over its frame.
    explicit ImageView(const ImageRef& image);
    ImageRef GetImage() const;

    std::string GetPicture() const;
    void SetPicture(std::string picture);
    void SetPictureSize(double width, double height);

    void Describe(ViewDescription& description) const override;

protected:
    std::string PrintedValue() const override;

private:
    std::string m_picture;
    double m_width;
    double m_height;
};

// An account's picture: its own pixels, drawn over the view's frame, or,
// while it has none (or none that are whole), a placeholder picture of the
// catalogue by name. Prints as "Picture <account>" ("Picture" without an
// account): its pixel size ("64x64") or "placeholder". The snapshot of its
// window draws its pixels (HeadlessWindow::WriteSnapshot).
class PixelPictureView : public NamedValueView
{
public:
    explicit PixelPictureView(std::string account = "", std::string placeholder = "",
                              std::shared_ptr<const PicturePixels> pixels = nullptr);

    std::string GetAccount() const;
    // Renames the view: "Picture <account>".
    void SetAccount(std::string account);
    std::string GetPlaceholder() const;
    void SetPlaceholder(std::string placeholder);
    // Empty while it shows the placeholder.
    std::shared_ptr<const PicturePixels> GetPixels() const;
    // Pixels that are not whole (PicturePixels::IsWhole) count as none.
    void SetPixels(std::shared_ptr<const PicturePixels> pixels);
    // All three at once: the window prints once, never a mix of the old
    // picture and the new.
    void SetPicture(std::string account, std::string placeholder,
                    std::shared_ptr<const PicturePixels> pixels);

    void Describe(ViewDescription& description) const override;

protected:
    std::string PrintedValue() const override;

private:
    static std::string NameFor(const std::string& account);

    std::string m_account;
    std::string m_placeholder;
    std::shared_ptr<const PicturePixels> m_pixels;
};

// A box filled and framed with named colours (either may be empty). Prints
// "fill <colour>, border <colour>", leaving out what it lacks.
class ColourBoxView : public NamedValueView
{
public:
    explicit ColourBoxView(std::string name = "", std::string fill = "", std::string border = "");

    void SetColours(std::string fill, std::string border);
    std::string GetFill() const;

    void Describe(ViewDescription& description) const override;

protected:
    std::string PrintedValue() const override;

private:
    std::string m_fill;
    std::string m_border;
};

// A progress bar: a share from 0 to 1, or busy without one. Prints "42%"
// or "busy".
class ProgressView : public NamedValueView
{
public:
    explicit ProgressView(std::string name = "");

    // A value below 0 is busy; above 1 is full.
    void SetProgress(double share);
    double GetProgress() const;
    // The named colours of the part done and of the track it runs in (a
    // level meter's); empty: the desktop's.
    void SetColours(std::string fill, std::string track);

    void Describe(ViewDescription& description) const override;

protected:
    std::string PrintedValue() const override;

private:
    double m_progress = -1;
    std::string m_fill;
    std::string m_track;
};

}  // namespace klplatform
