// The first start without maps, in the window host: before the program starts, the window
// shows a page of its own that says that no map can be opened and offers "Make sample maps
// now" (runs `velquor-data demo` into the data root; the program then starts with them),
// "How to import my games" (the import command for this data root, then back to the choice)
// and "Continue" (the program as it is; remembered in the state file, so that the page does
// not come again for this data root while it has no maps).
//
// The page is drawn by the host into a picture like the modelled display's (720x400, in the
// BIOS's 8x16 font) and shown through the window as the program's pictures are: it needs no
// toolkit, no font of the system and no window manager, so it looks and works the same on a
// desktop and under a bare X server. Keys: Left/Right (or Tab) choose a button, Enter takes
// it, the first letter of a button takes that button, Esc takes the last one; a click on a
// button takes it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hosts/common/first_start.h"
#include "pc/machine.h"

namespace sdlhost {

// One screen of the page: a heading, paragraphs (wrapped to the page; a line that starts
// with spaces is kept as it is, such as a command) and buttons along the bottom.
struct Page {
    std::string heading;
    std::vector<std::string> paragraphs;
    std::vector<std::string> buttons;
};

// The page's picture size.
inline constexpr int kPageWidth = 720;
inline constexpr int kPageHeight = 400;

// Draws `page` with button `selected` highlighted.
void DrawPage(const Page& page, int selected, pc::Picture& out);
// The button at picture position (x, y), or -1.
int ButtonAt(const Page& page, int x, int y);

// What the page needs of the window.
struct PageWindow {
    std::function<void(const pc::Picture&)> show;  // puts a picture on the window, whole
    // Window coordinates (of a mouse event) to the picture's; false outside the picture.
    std::function<bool(int x, int y, int& px, int& py)> toPicture;
};

// Shows the page in the window until it is answered. Returns false when the window was
// closed meanwhile (the run then ends).
bool OfferFirstStart(const firststart::Offer& offer, const PageWindow& window);

}  // namespace sdlhost
