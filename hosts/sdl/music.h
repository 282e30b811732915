// Music while the program runs, for the window host: the player's own music files, chosen by a
// list in a music folder (a track for the menu, and a track per game or per map), each looping
// while its screen is up and getting softer and louder with the program's own palette fades.
//
// The host learns what is on screen without changing anything the program does: the program
// opens the menu font before every menu and the map file before every map view (seen through
// pc::Host::OnFileOpened), and every change of screen is a fade of the DAC between black and the
// screen's palette (seen at each retrace start). The next screen's track starts when its file is
// opened, which happens while the screen is black, and its volume follows the screen's
// brightness, so the music fades in and out with the picture.
//
// The list is outside input: every line that cannot be used is reported and skipped, and a file
// it names must lie inside the music folder.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct _Mix_Music;

namespace music {

// The list file in a music folder (its name matched in any case).
constexpr const char* kListName = "music.txt";

// What the names of a list stand for, given by the caller from the program's catalogue.
struct Catalogue {
    std::string menuFile;                 // the DOS path the program opens before each menu
    struct Map {
        std::string file;                 // the map file's DOS path
        std::string game;                 // "u3", "u4" or "u5"
    };
    std::vector<Map> maps;                // the catalogue's rows
    // The row a map name of the list stands for; -1, with the reason, when it names none.
    std::function<int(const std::string& name, std::string* error)> findMap;
};

// The tracks a list chose: paths of files inside the music folder; empty: no track.
struct Playlist {
    std::string menu;
    std::map<std::string, std::string> games;  // by game: "u3", "u4", "u5"
    std::vector<std::string> maps;             // by catalogue row
    bool Empty() const;
};

// Where warnings go (one message a call, without a line break).
using Warn = std::function<void(const std::string& message)>;

// Parses the text of a list. Each line is "NAME = FILE": NAME is menu, a game (u3, u4, u5) or
// a map (a name that `findMap` knows); FILE is a path relative to `folder`. Blank lines and
// lines that start with # are skipped. Every other line that cannot be used is reported as
// "<listPath> line N: why" and skipped (at most 20 such reports, then how many more there were).
Playlist ParseList(const std::string& text, const std::string& folder, const std::string& listPath,
                   const Catalogue& catalogue, const Warn& warn);

// Reads and parses the list of `folder`. False, after one warning, when there is no list or it
// cannot be read.
bool ReadList(const std::string& folder, const Catalogue& catalogue, Playlist& playlist, const Warn& warn);

// The track of catalogue row `row`: its own, else its game's; empty when the list has neither.
std::string TrackForMap(const Playlist& playlist, const Catalogue& catalogue, int row);

// The file that `relative` names inside `folder`: "/" or "\" between components, each matched
// exactly or else in any case. Refused (false, with the reason) when it is empty, absolute, goes
// through "..", does not exist, is not a file, or leads outside the folder by a link.
bool ResolveInside(const std::string& folder, const std::string& relative, std::string& path, std::string& error);

// The folder named "music" (in any case) below `dataRoot`; empty when there is none.
std::string FindFolder(const std::string& dataRoot);

// Follows the program's fades in the DAC: Observe, once a retrace, gives the music's volume
// from 0 to 1 as the screen's brightness (its brightest component) against the brightness of
// the last palette that stayed unchanged for a while, which is where every fade out starts and
// what a fade up usually reaches. The volume falls as fast as the picture darkens and rises no
// faster than 1/32 a retrace, so a palette that shows for one frame (a mode set's, before the
// program blackens it) is not heard.
class FadeFollower {
public:
    double Observe(const uint8_t (&dac)[256][3]);

private:
    uint8_t last_[256][3] = {};
    int steadyFrames_ = 0;
    int reference_ = 63;
    double volume_ = 0.0;
};

// Plays the tracks of a music folder with SDL_mixer. Called from one thread (the program's).
class Player {
public:
    // Reads the folder's list and opens the audio device. Returns nullptr, after a warning, when
    // the list is missing or chooses no track, or when there is no audio device: the program
    // then runs without music. `warn` defaults to standard error as "velquor: music: ...".
    static std::unique_ptr<Player> Open(const std::string& folder, const Catalogue& catalogue, Warn warn = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The program opened a file: the menu font starts the menu's track, a map file its map's.
    // The track that is already playing plays on; a file that cannot be played is reported once
    // and leaves that screen silent.
    void OnFileOpened(const char* dosPath);
    // A retrace started: the volume follows the DAC.
    void OnRetrace(const uint8_t (&dac)[256][3]);

    const std::string& Track() const { return track_; }   // the file playing; empty: none
    int Volume() const { return volume_; }                 // 0 to 128 (SDL_mixer's full volume)

private:
    Player(const Catalogue& catalogue, Playlist playlist, Warn warn);
    void Select(const std::string& file);

    Catalogue catalogue_;
    Playlist playlist_;
    Warn warn_;
    FadeFollower fade_;
    _Mix_Music* music_ = nullptr;
    std::string track_;
    std::set<std::string> broken_;
    int volume_ = 0;
};

}  // namespace music
