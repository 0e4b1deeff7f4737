#pragma once

namespace klplatform
{
class Pasteboard;
}

namespace kldatatransceiver
{

// The lines by which a user copies and pastes on the headless pasteboard:
//   copy text <text>          the text becomes the clipboard
//   copy files <path> …       the files and folders become the clipboard
//   paste text                prints what a paste of text gets: "[paste] …"
//   paste files <folder>      pastes as a file manager does: the files (or a
//                             partner's file promise) are copied into the folder
//   clipboard                 prints the types on offer: "[clipboard] …"
// They run where the window lines run (the main loop); a paste waits for a
// partner's data.
void RegisterClipboardCommandLine(klplatform::Pasteboard& pasteboard);

}  // namespace kldatatransceiver
