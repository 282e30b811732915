/*
 * Paints text pages onto a 90-column picture and puts them to the user in the window when no map
 * can be opened. OfferFirstStart fills in each Page and hands it to Ask, which draws it with
 * DrawPage, shows it through the PageWindow callbacks and reads SDL events itself until a button
 * is taken or the window is closed. Mouse clicks come back through the same callbacks into picture
 * pixels, and ButtonAt finds the button from the same cell layout that DrawPage painted. Answers
 * travel as button indices, so the order of a page's buttons carries meaning. The work of making
 * sample maps is left to a child process, whose failure is shown as another page.
 */
#include "hosts/sdl/first_start_page.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "base/locations.h"
#include "pc/fonts/romfonts.h"

namespace sdlhost {

namespace {

constexpr int kCellW = 8, kCellH = 16;
constexpr int kColumns = kPageWidth / kCellW;  // 90
constexpr int kMargin = 5;                     // columns left and right of the text
constexpr int kTextWidth = kColumns - 2 * kMargin;
// Rows are counted in cells from the top, so the button row 21 begins at pixel 336. DrawPage and
// ButtonAt both work from kButtonRow, which keeps the painted box and the clickable area together
// when it is moved.
constexpr int kHeadingRow = 2, kTextRow = 4, kButtonRow = 21, kHintRow = 23;

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour kBackground{0, 0, 96}, kText{200, 200, 200}, kHeading{255, 255, 255}, kButton{110, 110, 110},
    kChosen{0, 190, 190}, kButtonText{0, 0, 0}, kHint{120, 140, 200};

// The rectangle is clipped at the right and bottom edges only: x and y must not be negative, since
// they go straight into the index. Pixels lie row by row, three bytes each.
void Fill(pc::Picture& p, int x, int y, int w, int h, Colour c) {
    for (int yy = y; yy < y + h && yy < p.height; ++yy) {
        for (int xx = x; xx < x + w && xx < p.width; ++xx) {
            uint8_t* px = &p.rgb[(static_cast<size_t>(yy) * p.width + xx) * 3];
            px[0] = c.r;
            px[1] = c.g;
            px[2] = c.b;
        }
    }
}

// `text` from cell (column, row), one cell a byte, in the BIOS's 8x16 font.
void Text(pc::Picture& p, int column, int row, const std::string& text, Colour c) {
    // Text past the last column is dropped, not wrapped. The right margin is not enforced here;
    // paragraphs keep to it because Lines has already broken them.
    for (size_t i = 0; i < text.size() && column + static_cast<int>(i) < kColumns; ++i) {
        // The cast to an unsigned byte keeps characters above 127 from giving a negative index.
        // Each glyph takes 16 bytes, one per pixel row, so 'A' (65) starts at byte 1040.
        const uint8_t* glyph = &pc::fonts::kRom8x16[static_cast<uint8_t>(text[i]) * kCellH];
        const int x0 = (column + static_cast<int>(i)) * kCellW, y0 = row * kCellH;
        for (int y = 0; y < kCellH; ++y) {
            for (int x = 0; x < kCellW; ++x) {
                // The highest bit is the leftmost pixel: a row byte of 0x81 lights the first and
                // the last of the eight. Unlit pixels are not touched, so the background or the
                // button colour shows through.
                if (glyph[y] & (0x80 >> x)) Fill(p, x0 + x, y0 + y, 1, 1, c);
            }
        }
    }
}

// The paragraphs as lines of the page: words wrapped at the text's width (a word longer than
// that is cut), an empty line between paragraphs, lines that start with a space as they are.
std::vector<std::string> Lines(const std::vector<std::string>& paragraphs) {
    std::vector<std::string> lines;
    bool keptBefore = false;
    for (const std::string& paragraph : paragraphs) {
        // Lines kept as they are follow each other without an empty line between them.
        const bool kept = !paragraph.empty() && paragraph[0] == ' ';
        // The empty line goes in front of a paragraph, so the page neither starts nor ends with
        // one on account of the spacing.
        if (!lines.empty() && !(kept && keptBefore)) lines.emplace_back();
        keptBefore = kept;
        if (kept) {
            // Too long a command goes on in the next line after a backslash, as a shell
            // takes it.
            const size_t indent = paragraph.find_first_not_of(' ');
            std::string rest = paragraph;
            while (static_cast<int>(rest.size()) > kTextWidth) {
                // The search starts at index 78, because the space and backslash added below take
                // two more cells: a cut at 78 gives a line of exactly 80.
                const size_t cut = rest.rfind(' ', kTextWidth - 2);
                if (cut == std::string::npos || cut <= indent) break;
                lines.push_back(rest.substr(0, cut) + " \\");
                // The space at the cut is dropped, and the rest is indented four columns deeper
                // than the paragraph, which marks it as a continuation.
                rest = std::string(indent + 4, ' ') + rest.substr(cut + 1);
            }
            lines.push_back(rest);
            continue;
        }
        std::istringstream words(paragraph);
        std::string word, line;
        while (words >> word) {
            // A word too long for any line first ends the line begun before it, then goes out in
            // full-width pieces. One of 170 bytes gives two lines of 80, and the remaining 10
            // start the next line, where further words can join them.
            while (static_cast<int>(word.size()) > kTextWidth) {
                if (!line.empty()) lines.push_back(line);
                lines.push_back(word.substr(0, kTextWidth));
                word.erase(0, kTextWidth);
                line.clear();
            }
            if (line.empty()) {
                line = word;
            } else if (static_cast<int>(line.size() + 1 + word.size()) <= kTextWidth) {
                line += " " + word;
            } else {
                lines.push_back(line);
                line = word;
            }
        }
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Where each button is: its first column and its width in cells, centred in one row.
std::vector<std::pair<int, int>> ButtonCells(const Page& page) {
    constexpr int kGap = 3;
    int total = 0;
    // Each label gets two cells of padding on either side, hence the 4, and the gap counted after
    // the last button is taken off again below.
    for (const std::string& b : page.buttons) total += static_cast<int>(b.size()) + 4 + kGap;
    total -= kGap;
    std::vector<std::pair<int, int>> cells;
    // With the three buttons of the first page the widths are 24, 26 and 12, and two gaps make 68,
    // so the row starts at column (90 - 68) / 2 = 11 and the others at 38 and 67. A row wider than
    // the page starts at column 0.
    int column = std::max(0, (kColumns - total) / 2);
    for (const std::string& b : page.buttons) {
        const int width = static_cast<int>(b.size()) + 4;
        cells.emplace_back(column, width);
        column += width + kGap;
    }
    return cells;
}

// The keys, as the bottom line tells them.
std::string Hint(const Page& page) {
    if (page.buttons.empty()) return {};
    if (page.buttons.size() == 1) return "Enter or Esc: " + page.buttons[0];
    std::string letters;
    // Buttons are named by their first letters, which Ask accepts as keys; the first page gives
    // "M, H or C".
    for (size_t i = 0; i < page.buttons.size(); ++i) {
        if (i > 0) letters += i + 1 == page.buttons.size() ? " or " : ", ";
        letters += page.buttons[i][0];
    }
    return "Left/Right choose, Enter takes the button (or type " + letters + "); Esc: " + page.buttons.back();
}

}  // namespace

void DrawPage(const Page& page, int selected, pc::Picture& out) {
    out.width = kPageWidth;
    out.height = kPageHeight;
    // The buffer must have its full size before anything is drawn, as Fill writes into it by
    // index. Assigning it anew also lets a caller draw again into the same picture.
    out.rgb.assign(static_cast<size_t>(kPageWidth) * kPageHeight * 3, 0);
    Fill(out, 0, 0, kPageWidth, kPageHeight, kBackground);
    Text(out, kMargin, kHeadingRow, page.heading, kHeading);
    const std::vector<std::string> lines = Lines(page.paragraphs);
    // Text may use rows 4 to 19, which is 16 lines; further lines are left out. Row 20 stays free
    // because the button boxes reach four pixels up into it.
    for (size_t i = 0; i < lines.size() && kTextRow + static_cast<int>(i) < kButtonRow - 1; ++i) {
        Text(out, kMargin, kTextRow + static_cast<int>(i), lines[i], kText);
    }
    const std::vector<std::pair<int, int>> cells = ButtonCells(page);
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto [column, width] = cells[i];
        // A `selected` of -1 matches no button, so none is highlighted.
        const bool chosen = static_cast<int>(i) == selected;
        Fill(out, column * kCellW, kButtonRow * kCellH - 4, width * kCellW, kCellH + 8, chosen ? kChosen : kButton);
        Text(out, column + 2, kButtonRow, page.buttons[i], kButtonText);
    }
    Text(out, kMargin, kHintRow, Hint(page), kHint);
}

int ButtonAt(const Page& page, int x, int y) {
    // These are the limits of the painted box: it covers pixel rows 332 to 355, four more than the
    // text row on each side.
    if (y < kButtonRow * kCellH - 4 || y >= (kButtonRow + 1) * kCellH + 4) return -1;
    const std::vector<std::pair<int, int>> cells = ButtonCells(page);
    for (size_t i = 0; i < cells.size(); ++i) {
        // The right edge is exclusive, and the gaps between buttons belong to none of them. A
        // first button at column 11, 24 cells wide, takes x from 88 to 279.
        if (x >= cells[i].first * kCellW && x < (cells[i].first + cells[i].second) * kCellW) return static_cast<int>(i);
    }
    return -1;
}

namespace {

constexpr int kClosed = -1;

// Shows `page` until one of its buttons is taken (its index) or the window is closed.
int Ask(const Page& page, const PageWindow& window) {
    int selected = 0;
    // Escape takes the last button, so a page must put its harmless answer there: Continue on the
    // first page, Back on the others.
    const int last = static_cast<int>(page.buttons.size()) - 1;
    pc::Picture picture;
    DrawPage(page, selected, picture);
    window.show(picture);
    for (;;) {
        SDL_Event e;
        if (!SDL_WaitEvent(&e)) {
            // SDL_WaitEvent returns 0 on an error; the pause keeps a lasting error from turning
            // this loop into a busy one.
            SDL_Delay(10);
            continue;
        }
        // -2 means that this event took no button. It differs from kClosed, which is returned
        // directly and does not pass through `chosen`.
        int chosen = -2;
        const int before = selected;
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            return kClosed;
        } else if (e.type == SDL_WINDOWEVENT) {
            const Uint8 w = e.window.event;
            if (w == SDL_WINDOWEVENT_EXPOSED || w == SDL_WINDOWEVENT_SHOWN || w == SDL_WINDOWEVENT_RESTORED ||
                w == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The picture still holds the page as last drawn, so it is shown again without
                // drawing.
                window.show(picture);
            }
        } else if (e.type == SDL_KEYDOWN) {
            const SDL_Keycode k = e.key.keysym.sym;
            const bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
            if (k == SDLK_LEFT || k == SDLK_UP || (k == SDLK_TAB && shift)) {
                // The selection wraps round at both ends: from button 0 of three, Left goes to 2,
                // and Right from 2 goes back to 0.
                selected = selected > 0 ? selected - 1 : last;
            } else if (k == SDLK_RIGHT || k == SDLK_DOWN || k == SDLK_TAB) {
                selected = selected < last ? selected + 1 : 0;
            } else if (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_SPACE) {
                chosen = selected;
            } else if (k == SDLK_ESCAPE) {
                chosen = last;
            } else if (k >= SDLK_a && k <= SDLK_z) {
                for (size_t i = 0; i < page.buttons.size(); ++i) {
                    // SDL's codes for letter keys are the lower-case ASCII values, so the label's
                    // first letter is lowered before comparing. The search does not stop at a
                    // match: of two labels with the same first letter the later would win, so
                    // labels on one page need different ones.
                    if (std::tolower(static_cast<unsigned char>(page.buttons[i][0])) == k) chosen = static_cast<int>(i);
                }
            }
        } else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
            int px = 0, py = 0;
            if (window.toPicture(e.button.x, e.button.y, px, py)) {
                const int at = ButtonAt(page, px, py);
                if (at >= 0) chosen = at;
            }
        }
        if (chosen >= 0) return chosen;
        if (selected != before) {
            DrawPage(page, selected, picture);
            window.show(picture);
        }
    }
}

// Runs `velquor-data demo ROOT`; true when it made the maps. What it printed goes to stderr;
// a failure also to `why`.
bool MakeSampleMaps(const firststart::Offer& offer, std::vector<std::string>& why) {
    std::string reason;
    std::vector<std::string> said;
    if (offer.dataTool.empty()) {
        reason = "velquor-data was not found: the system does not say where velquor itself is.";
    } else {
        // The arguments go as separate strings, so the root needs no quoting here, unlike in the
        // message below. By the usual convention "--" ends the options, so that a root starting
        // with a dash is still taken as a folder.
        const firststart::ChildResult run = firststart::RunAndWait({offer.dataTool, "demo", "--", offer.dataRoot});
        std::fputs(run.output.c_str(), stderr);
        if (run.ran && run.status == 0) return true;
        if (!run.ran) {
            reason = run.error;
        } else {
            reason = hostpaths::ShellWord(offer.dataTool) + " demo " + hostpaths::ShellWord(offer.dataRoot) +
                  (run.status < 0 ? " was stopped by a signal." : " ended with status " + std::to_string(run.status) + ".");
            // Its last lines say what went wrong.
            std::istringstream in(run.output);
            std::string line;
            while (std::getline(in, line)) said.push_back("  " + line);
            // Of ten lines the first four go and the last six stay. The two spaces put before each
            // make Lines keep them as they are, with no empty lines between them, so the failure
            // page has room for them.
            if (said.size() > 6) said.erase(said.begin(), said.end() - 6);
        }
    }
    std::fprintf(stderr, "velquor: the sample maps were not made: %s\n", reason.c_str());
    why = {reason};
    why.insert(why.end(), said.begin(), said.end());
    return false;
}

}  // namespace

// Returns false only when the window was closed on one of the pages. Without an offer, after the
// sample maps were made and after Continue it returns true.
bool OfferFirstStart(const firststart::Offer& offer, const PageWindow& window) {
    if (!offer.offer) return true;
    const std::string& root = offer.dataRoot;
    std::error_code ec;
    const bool exists = std::filesystem::exists(root, ec);
    Page choice;
    choice.heading = "Velquor - no maps yet";
    choice.paragraphs = {
        exists ? "No map can be opened yet: Velquor found none of its maps below its data folder,"
               : "No map can be opened yet: Velquor's data folder, where it looks for its maps, does not exist yet:",
        "    " + root,
        "Velquor shows the maps of your own copies of Ultima III, IV and V, which it does not include. Make "
        "sample maps (made up for Velquor, not the games' own) to look around now, or see how to import your "
        "games. With Continue the menu opens as it is, and its maps do not open.",
    };
    choice.buttons = {"Make sample maps now", "How to import my games", "Continue"};
    // These values are the positions in choice.buttons, which is what Ask returns: the two lists
    // must be changed together.
    enum { kMakeSamples, kHowToImport, kContinue };

    const std::string tool = offer.dataTool.empty() ? std::string("velquor-data") : firststart::CommandWord(offer.dataTool);
    Page howTo;
    howTo.heading = "Velquor - how to import my games";
    howTo.paragraphs = {
        "Velquor reads the maps from your own installations of Ultima III, IV and V (the DOS versions or GOG's; "
        "file names in any case). Run this in a terminal, with GAMEDIR the folder of a game (name several "
        "folders to import several games):",
        "    " + firststart::ImportCommand(tool, root),
        "It writes the maps below " + root + "/DATA and changes nothing in the game folders. Then start Velquor "
        "again.",
    };
    howTo.buttons = {"Back"};

    // Back on the help page or on the failure page leads round to the first page again.
    for (;;) {
        const int chosen = Ask(choice, window);
        if (chosen == kClosed) return false;
        if (chosen == kHowToImport) {
            // The command also goes to the terminal, where it can be copied; on the page it is
            // only pixels, and a long one is broken over several lines.
            std::fprintf(stderr, "velquor: to import your games: %s\n", firststart::ImportCommand(tool, root).c_str());
            if (Ask(howTo, window) == kClosed) return false;
            continue;
        }
        if (chosen == kMakeSamples) {
            Page working;
            working.heading = "Velquor - making sample maps";
            working.paragraphs = {"Making sample maps below", "    " + root};
            pc::Picture picture;
            // This page has no buttons, so it gets no key hint either. It has to be shown before
            // MakeSampleMaps is called, since no event is handled here until that returns.
            DrawPage(working, -1, picture);
            window.show(picture);
            std::vector<std::string> why;
            if (MakeSampleMaps(offer, why)) return true;
            Page failed;
            failed.heading = "Velquor - the sample maps could not be made";
            failed.paragraphs = why;
            failed.buttons = {"Back"};
            if (Ask(failed, window) == kClosed) return false;
            continue;
        }
        std::string error;
        // Only Continue gets this far. The answer is stored for this data root, so that later
        // starts can skip the offer; if it cannot be stored, that is reported and the program
        // starts all the same.
        if (!firststart::SetDeclined(offer.stateFile, root, true, &error)) {
            std::fprintf(stderr, "velquor: cannot remember the answer, the page will come again: %s\n", error.c_str());
        }
        return true;
    }
}

}  // namespace sdlhost
