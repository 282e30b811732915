// The window host's music list (music.txt in the player's music folder): the parser, against
// a music folder made once with files in several spellings and folders, a link that leads out
// of it, a folder where a file is expected, and a file beside the folder. Whatever the list
// says, every track it chooses is a file inside the folder.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/harness_util.h"
#include "hosts/cli/music_catalogue.h"
#include "hosts/sdl/music.h"

namespace vfuzz {

namespace {

namespace fs = std::filesystem;

// The names a list may give, as velquor gives them to the player.
const music::Catalogue& Catalogue() {
    static const music::Catalogue catalogue = cli::MusicCatalogue();
    return catalogue;
}

// The music folder, in canonical form.
const std::string& Folder() {
    static const std::string folder = [] {
        for (const char* file : {"music\\menu.ogg", "music\\u4\\britannia.ogg", "music\\Mixed Case.OGG",
                                 "music\\sub\\deeper\\track.mid", "outside.ogg"}) {
            WriteScratch(file, {'O', 'g', 'g', 'S'});
        }
        std::error_code ec;
        const fs::path root = fs::path(ScratchRoot());
        fs::create_directories(root / "music" / "empty folder", ec);
        fs::create_symlink(root / "outside.ogg", root / "music" / "out.ogg", ec);
        fs::create_symlink(root / "music" / "menu.ogg", root / "music" / "in.ogg", ec);
        fs::create_directory_symlink(root, root / "music" / "up", ec);
        return fs::canonical(root / "music").string();
    }();
    return folder;
}

void CheckInside(const std::string& path, const std::string& what) {
    if (path.empty()) return;
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    const std::string folder = Folder() + "/";
    if (ec || real.string().rfind(folder, 0) != 0 || !fs::is_regular_file(real, ec)) {
        Broken("the list chose " + path + " for " + what + ", which is not a file inside " + Folder());
    }
}

}  // namespace

Reach FuzzMusicList(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string& folder = Folder();
    size_t warnings = 0;
    const music::Playlist list = music::ParseList(text, folder, "music.txt", Catalogue(),
                                                  [&](const std::string& message) {
                                                      if (message.empty()) Broken("an empty warning");
                                                      ++warnings;
                                                  });
    if (warnings > 21) Broken(std::to_string(warnings) + " warnings; the parser shows at most 20 and a count");
    if (list.maps.size() != Catalogue().maps.size()) Broken("the playlist has the wrong number of maps");
    CheckInside(list.menu, "the menu");
    for (const auto& [game, path] : list.games) {
        if (game != "u3" && game != "u4" && game != "u5") Broken("a track for the game '" + game + "'");
        CheckInside(path, game);
    }
    for (size_t row = 0; row < list.maps.size(); ++row) CheckInside(list.maps[row], "row " + std::to_string(row));
    return list.Empty() || warnings > 0 ? Reach::Refused : Reach::Through;
}

}  // namespace vfuzz
