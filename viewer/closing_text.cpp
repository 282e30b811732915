// The text printed on the ordinary text screen when the user quits: credits, then the list of
// wished enhancements. The two long paragraphs are laid out for an 80-column screen: their
// spacing puts the end of the first screen row exactly in column 80, where a hyphenated word
// is split, so the second row starts with a word and not with a space.
#include "viewer/viewer.h"

const char* const g_ClosingText =
    "Velquor v1.2 - written by QUORVEL in December 2026 [quorvel@velquor.invalid]\n"
    "\n"
    "Ehancements wished:\n"
    "\n"
    "\xFE Play Ultima musics while running\n"
    "\xFE Jump to a given town by name in the big maps\n"
    "\xFE User sizeable square to zoom\n"
    "\xFE Hand drawn scaled tiles (They are computed)\n"
    "\xFE VESA support\n"
    "\xFE User tile selector:\n"
    "  \xFE Display runic coordinates\n"
    "  \xFE Display legend (name, pannels writing, town name, ...)\n"
    "\xFE GIF screen dump\n"
    "\n"
    "Many thanks to Merrin Ashdown, who charted the whole world of Ultima V for us.\n"
    "\n"
    "Ultima V is the one I love best:  its people keep their own hours, and its hand-"
    "drawn lands feel truly lived in.  The Underworld still gives me chills.\n"
    "\n"
    "Tamsin, this little viewer is yours:  may it lead you through Britannia's  half-"
    "forgotten corners as surely as you once led me.  Thanks!";

bool EndedAfterQuit(const std::string& printed) {
    const std::string closing = std::string(g_ClosingText) + "\n";
    return printed.size() >= closing.size() &&
           printed.compare(printed.size() - closing.size(), closing.size(), closing) == 0;
}
