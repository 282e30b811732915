/*
 * Plays background music chosen by the DOS files the program opens, with the volume following the
 * brightness of the VGA palette. Player::Open reads the track list into a Playlist of resolved
 * paths, then loads SDL_mixer and opens the audio device; a failure on the way gives a warning and
 * no Player. After that two events drive it: OnFileOpened picks the track for a menu or map file
 * and hands it to Select, and OnRetrace passes the palette through FadeFollower to set the volume.
 * The mixer's function table is shared by the whole process and has to be loaded before a Player
 * uses it.
 */
#include "hosts/sdl/music.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include "base/locations.h"
#include "pc/safe_read.h"

namespace music {

namespace fs = std::filesystem;

namespace {

// A list larger than this is not a list someone wrote.
constexpr std::uintmax_t kMaxListBytes = 1 << 20;
// Measured after the surrounding blanks are trimmed, so long indentation alone does not get a line
// refused.
constexpr size_t kMaxLineBytes = 4096;
// Bad lines warned of one by one; the rest are only counted. With 25 bad lines there are 20
// warnings and one more that says 5 are not shown.
constexpr size_t kMaxReports = 20;
// Retraces a palette stays unchanged before it counts as a screen's full brightness. A fade
// step leaves the DAC unchanged for at most 63 / (largest component) retraces, so twelve
// covers every palette brighter than 5 of 63.
constexpr int kSteadyFrames = 12;
// The most the volume may rise in one retrace, as a share of full volume: from silence to full
// takes 32 retraces. Falling has no such limit.
constexpr double kMaxRise = 1.0 / 32.0;

// ASCII letters only and independent of the locale; the bytes of UTF-8 names outside ASCII pass
// unchanged, so accented letters match only in the same case.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string s) {
    for (char& c : s) c = Lower(c);
    return s;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) { return LowerCase(a) == LowerCase(b); }

// Takes off blanks and tabs only; ParseList removes the carriage return of a DOS line end itself,
// before it calls this.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The entry of `dir` called `name`: exactly, else the first in name order that matches in any
// case (so the choice does not depend on the order of the listing). Empty when none.
std::string FindEntry(const fs::path& dir, const std::string& name) {
    // The error code form keeps a missing or unreadable folder from throwing; it then counts as a
    // folder without the entry.
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return {};
    std::vector<std::string> matches;
    for (const auto end = fs::directory_iterator(); it != end; it.increment(ec)) {
        if (ec) break;
        std::string entry = it->path().filename().string();
        if (entry == name) return entry;
        if (SameIgnoringCase(entry, name)) matches.push_back(std::move(entry));
    }
    if (matches.empty()) return {};
    // Byte order puts capitals first: for "music", with "Music" and "MUSIC" both there, "MUSIC" is
    // chosen.
    return *std::min_element(matches.begin(), matches.end());
}

// Compares whole path components, so /a/music2 is not inside /a/music, as a comparison of text
// prefixes would have it. Links and ".." are not resolved here: both paths must be canonical
// already. The base counts as inside itself.
bool Inside(const fs::path& base, const fs::path& path) {
    auto b = base.begin(), p = path.begin();
    for (; b != base.end(); ++b, ++p) {
        if (p == path.end() || *b != *p) return false;
    }
    return true;
}

// SDL_mixer is loaded when music is to be played, not with the program: with its decoders, a
// synthesiser and what they use it brings some twenty libraries, whose loading every start
// would otherwise pay for. It stays loaded until the program ends.
struct Mixer {
    // decltype takes only the type from SDL_mixer's header and does not use the function, so these
    // members create no link-time need for the library.
    decltype(&Mix_Init) Init = nullptr;
    decltype(&Mix_Quit) Quit = nullptr;
    decltype(&Mix_OpenAudio) OpenAudio = nullptr;
    decltype(&Mix_CloseAudio) CloseAudio = nullptr;
    decltype(&Mix_VolumeMusic) VolumeMusic = nullptr;
    decltype(&Mix_LoadMUS) LoadMUS = nullptr;
    decltype(&Mix_FreeMusic) FreeMusic = nullptr;
    decltype(&Mix_PlayMusic) PlayMusic = nullptr;
    decltype(&Mix_HaltMusic) HaltMusic = nullptr;
};

constexpr const char* kMixerLibrary = "libSDL2_mixer-2.0.so.0";

// The library's functions, or null with `error` saying why they are not there.
const Mixer* LoadMixer(std::string& error) {
    // Statics, so loading is tried once per process: later calls get the same table, or the same
    // failure text, without another attempt.
    static Mixer mixer;
    static std::string failure;
    static const bool loaded = [] {
        // RTLD_NOW resolves the library's functions here, so that a broken installation fails with
        // a message now and not in the middle of playing.
        void* library = dlopen(kMixerLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            failure = std::string("cannot load ") + kMixerLibrary + " (" + (why ? why : "no reason given") + ")";
            return false;
        }
        bool all = true;
        auto find = [&](auto& function, const char* name) {
            // `function` is a reference to a member of the table, and dlsym's result must be cast
            // to the pointer type behind it, hence remove_reference_t.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            // Only the first missing name is kept for the message; the others are still looked up,
            // but one missing function makes the whole library unusable.
            if (function == nullptr && all) {
                all = false;
                failure = std::string(kMixerLibrary) + " has no " + name;
            }
        };
        find(mixer.Init, "Mix_Init");
        find(mixer.Quit, "Mix_Quit");
        find(mixer.OpenAudio, "Mix_OpenAudio");
        find(mixer.CloseAudio, "Mix_CloseAudio");
        find(mixer.VolumeMusic, "Mix_VolumeMusic");
        find(mixer.LoadMUS, "Mix_LoadMUS");
        find(mixer.FreeMusic, "Mix_FreeMusic");
        find(mixer.PlayMusic, "Mix_PlayMusic");
        find(mixer.HaltMusic, "Mix_HaltMusic");
        return all;
    }();
    if (!loaded) {
        error = failure;
        return nullptr;
    }
    return &mixer;
}

// The functions of the library once a Player has loaded it.
const Mixer& Loaded() {
    std::string unused;
    // Dereferences without a check: valid only after LoadMixer has succeeded, which Player::Open
    // makes sure of before it creates a Player.
    return *LoadMixer(unused);
}

void WarnToStderr(const std::string& message) { std::fprintf(stderr, "velquor: music: %s\n", message.c_str()); }

// libasound's error handler, as its header gives the type.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* format, ...);
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// libasound prints its own errors on standard error: on a machine without a sound card SDL's
// search for a device gets some nine "ALSA lib ..." lines, before the one warning that says
// what that means for the music. Its error handler is replaced by one that prints nothing,
// before SDL loads it; the library loaded here stays loaded, so SDL's loading (and unloading)
// of it keeps the handler in place. Without libasound there is nothing to quiet.
void QuietAlsa() {
    static const bool quieted = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (alsa == nullptr) return false;
        using SetHandler = int (*)(AlsaErrorHandler);
        auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        return set != nullptr && set(QuietAlsaError) == 0;
    }();
    (void)quieted;
}

}  // namespace

// Looks at the strings and not at the containers' sizes: ParseList gives `maps` an entry for each
// catalogue row, empty where no track was chosen, so maps.empty() would not tell.
bool Playlist::Empty() const {
    if (!menu.empty()) return false;
    for (const auto& [game, file] : games) {
        if (!file.empty()) return false;
    }
    for (const std::string& file : maps) {
        if (!file.empty()) return false;
    }
    return true;
}

// Turns a file name from the list into a path below `folder`, matching each component in any case.
// `path` is set only on success and `error` only on failure.
bool ResolveInside(const std::string& folder, const std::string& relative, std::string& path, std::string& error) {
    std::string rel = relative;
    // Lets a list use DOS separators: "MIDI\Town.ogg" can find midi/town.ogg. It comes before the
    // test for a leading slash, so "\Town.ogg" is refused as absolute too.
    std::replace(rel.begin(), rel.end(), '\\', '/');
    const std::string quoted = "'" + relative + "'";
    if (rel.empty()) {
        error = "no file named";
        return false;
    }
    if (rel.front() == '/') {
        error = quoted + " is an absolute path; name a file inside the music folder";
        return false;
    }
    std::vector<std::string> parts;
    std::stringstream split(rel);
    std::string part;
    while (std::getline(split, part, '/')) {
        // Doubled slashes and "." change nothing, so "./a//b" is a/b. A name made of these alone,
        // such as ".", leaves no parts and is refused below.
        if (part.empty() || part == ".") continue;
        // Refused wherever it stands, even in "a/../b", which would stay inside the folder.
        if (part == "..") {
            error = quoted + " goes out of the music folder (\"..\"); name a file inside it";
            return false;
        }
        parts.push_back(part);
    }
    if (parts.empty()) {
        error = quoted + " names no file";
        return false;
    }
    fs::path at = folder;
    for (const std::string& p : parts) {
        // One component at a time, since folders in the path may differ in case as well as the
        // file.
        const std::string found = FindEntry(at, p);
        if (found.empty()) {
            error = quoted + ": no such file in the music folder";
            return false;
        }
        at /= found;
    }
    std::error_code ec;
    if (!fs::is_regular_file(at, ec)) {
        error = quoted + " is not a file";
        return false;
    }
    // The name has no ".." by now, but a symbolic link on the way can still lead elsewhere.
    // Canonical paths have links resolved, so a link to a file within the folder passes and one to
    // a file outside is refused.
    const fs::path base = fs::canonical(folder, ec);
    // When the first canonical() failed, the second is not called, because its success would clear
    // `ec` and hide the failure.
    const fs::path target = ec ? fs::path() : fs::canonical(at, ec);
    if (ec || !Inside(base, target)) {
        error = quoted + " leads outside the music folder (through a link)";
        return false;
    }
    path = at.string();
    return true;
}

// Reads lines of NAME = FILE into a Playlist. A bad line is reported and skipped, so one mistake
// does not cost the other tracks; the result may be empty, which the caller has to test.
Playlist ParseList(const std::string& text, const std::string& folder, const std::string& listPath,
                   const Catalogue& catalogue, const Warn& warn) {
    Playlist list;
    // One slot per catalogue row, so that a row number can index `maps` directly, both below and
    // in TrackForMap.
    list.maps.assign(catalogue.maps.size(), std::string());
    std::vector<std::string> reports;
    std::map<std::string, int> given;  // what a line chose ("menu", "u4", "row 13") -> its line
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline; `start` then lands past the end of the text and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank lines and remarks are skipped, so that the reported number is the
        // one an editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // a UTF-8 mark
        auto report = [&](const std::string& why) {
            reports.push_back(listPath + " line " + std::to_string(number) + ": " + why);
        };
        line = Trim(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.size() > kMaxLineBytes) {
            report("longer than " + std::to_string(kMaxLineBytes) + " characters");
            continue;
        }
        if (std::any_of(line.begin(), line.end(), [](char c) {
                // A plain char may be signed, and UTF-8 bytes from 0x80 up would then be negative
                // and count as control characters.
                const unsigned char u = static_cast<unsigned char>(c);
                return (u < 0x20 && u != '\t') || u == 0x7F;
            })) {
            report("holds control characters; a line is NAME = FILE");
            continue;
        }
        // The first '=' divides the line, so a file name may hold more of them: "u4 = a=b.ogg"
        // names the file a=b.ogg.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            report("no '='; a line is NAME = FILE");
            continue;
        }
        const std::string name = Trim(line.substr(0, eq));
        const std::string file = Trim(line.substr(eq + 1));
        if (name.empty()) {
            report("no name before '='");
            continue;
        }
        if (file.empty()) {
            report("no file after '='");
            continue;
        }
        const std::string key = LowerCase(name);
        std::string target;  // what the line chooses a track for
        int row = -1;
        if (key == "menu" || key == "u3" || key == "u4" || key == "u5") {
            target = key;
        } else {
            std::string why;
            // The map lookup gets the name as written, not in lower case. Without a lookup
            // function the result is -1 and the name is reported as unknown.
            row = catalogue.findMap ? catalogue.findMap(name, &why) : -1;
            if (row < 0 || row >= static_cast<int>(catalogue.maps.size())) {
                report("'" + name + "' is not menu, u3, u4, u5 or a map" + (why.empty() ? "" : ": " + why));
                continue;
            }
            // Keyed by row and not by name, so two spellings that lead to the same map count as
            // one choice.
            target = "row " + std::to_string(row);
        }
        if (auto first = given.find(target); first != given.end()) {
            report("'" + name + "' was given a track on line " + std::to_string(first->second) +
                   " already; this line is ignored");
            continue;
        }
        std::string path, why;
        if (!ResolveInside(folder, file, path, why)) {
            report(why);
            continue;
        }
        // Recorded only once the file has been resolved: a line whose file is missing does not
        // block a later line for the same screen.
        given[target] = number;
        if (row >= 0) {
            list.maps[static_cast<size_t>(row)] = path;
        } else if (target == "menu") {
            list.menu = path;
        } else {
            list.games[target] = path;
        }
    }
    if (warn) {
        for (size_t i = 0; i < reports.size() && i < kMaxReports; ++i) warn(reports[i]);
        if (reports.size() > kMaxReports) {
            warn(listPath + ": " + std::to_string(reports.size() - kMaxReports) + " more lines with errors not shown");
        }
    }
    return list;
}

// Returns false, after a warning, only when the list cannot be found or read, and leaves
// `playlist` alone then. True does not promise a usable track; Player::Open asks Playlist::Empty
// for that.
bool ReadList(const std::string& folder, const Catalogue& catalogue, Playlist& playlist, const Warn& warn) {
    const std::string name = FindEntry(folder, kListName);
    const std::string path = (fs::path(folder) / (name.empty() ? kListName : name)).string();
    auto fail = [&](const std::string& why) {
        if (warn) warn(why + "; playing no music");
        return false;
    };
    if (name.empty()) {
        return fail("no " + std::string(kListName) + " in " + folder +
                    " (it lists a track a line: menu = FILE, u4 = FILE, u4/britannia = FILE)");
    }
    std::string text;
    const saferead::Result read = saferead::ReadWhole(path, kMaxListBytes, text);
    if (read.failure == saferead::Failure::NotRegular) return fail(hostpaths::ForMessage(path) + " is not a file");
    if (read.failure == saferead::Failure::TooLarge) {
        return fail(hostpaths::ForMessage(path) + " is larger than 1 MiB, too large for a list of tracks");
    }
    if (!read) return fail("cannot read " + read.error);
    playlist = ParseList(text, folder, path, catalogue, warn);
    return true;
}

// A map's own track goes before its game's. The empty string means silence, also for a row outside
// the catalogue.
std::string TrackForMap(const Playlist& playlist, const Catalogue& catalogue, int row) {
    if (row < 0 || static_cast<size_t>(row) >= catalogue.maps.size()) return {};
    if (static_cast<size_t>(row) < playlist.maps.size() && !playlist.maps[static_cast<size_t>(row)].empty()) {
        return playlist.maps[static_cast<size_t>(row)];
    }
    // The list's game keys are in lower case ("u4"), and this search is exact, so the catalogue's
    // `game` must be spelled that way.
    auto game = playlist.games.find(catalogue.maps[static_cast<size_t>(row)].game);
    return game == playlist.games.end() ? std::string() : game->second;
}

// Finds "music" in any case below the data root, or below the current directory when the root is
// empty. Gives an empty string when there is none or it is not a folder.
std::string FindFolder(const std::string& dataRoot) {
    const fs::path root = dataRoot.empty() ? fs::path(".") : fs::path(dataRoot);
    const std::string name = FindEntry(root, "music");
    if (name.empty()) return {};
    std::error_code ec;
    const fs::path folder = root / name;
    return fs::is_directory(folder, ec) ? folder.string() : std::string();
}

// Takes the largest colour component as the screen's brightness and returns it as a share of the
// last steady brightness. With a reference of 63, a fade to 31 gives 31/63, about 0.49, at once.
// If the palette then stays at 31, that becomes the reference after twelve unchanged retraces, and
// the volume climbs back to 1 in 17 steps.
double FadeFollower::Observe(const uint8_t (&dac)[256][3]) {
    int brightest = 0;
    for (const auto& entry : dac) {
        // The VGA DAC holds six bits per component, so the two upper bits are left out.
        for (uint8_t c : entry) brightest = std::max(brightest, c & 0x3F);
    }
    if (std::memcmp(dac, last_, sizeof last_) == 0) {
        if (steadyFrames_ < kSteadyFrames) ++steadyFrames_;
    } else {
        std::memcpy(last_, dac, sizeof last_);
        steadyFrames_ = 0;
    }
    // A black screen that lasts must not become the reference: the division below would be by
    // zero. The old reference stays and the level is 0.
    if (steadyFrames_ >= kSteadyFrames && brightest > 0) reference_ = brightest;
    // The limit matters when a screen is brighter than the reference, as 63 against 40, until the
    // new palette has been steady long enough.
    const double level = std::min(1.0, static_cast<double>(brightest) / reference_);
    volume_ = level <= volume_ ? level : std::min(level, volume_ + kMaxRise);
    return volume_;
}

// Goes from cheap to costly: without a usable list neither the mixer library nor the audio device
// is touched. Each later failure undoes what was started before it.
std::unique_ptr<Player> Player::Open(const std::string& folder, const Catalogue& catalogue, Warn warn) {
    if (!warn) warn = WarnToStderr;
    Playlist playlist;
    if (!ReadList(folder, catalogue, playlist, warn)) return nullptr;
    if (playlist.Empty()) {
        warn("the list in " + folder + " gives no track that can be played; playing no music");
        return nullptr;
    }
    std::string error;
    const Mixer* mix = LoadMixer(error);
    if (mix == nullptr) {
        warn("no sound: " + error + "; playing no music");
        return nullptr;
    }
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        warn(std::string("no sound: ") + SDL_GetError() + "; playing no music");
        return nullptr;
    }
    // Decoders are loaded as tracks need them; what this asks for ahead only saves time later.
    mix->Init(MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_MP3 | MIX_INIT_MID);
    // A buffer of 2048 sample frames at 44100 Hz is about 46 ms of sound.
    if (mix->OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        // Mix_GetError is a macro for SDL_GetError, so it needs no entry in the Mixer table. The
        // text is taken before the shutdown calls, which could replace it.
        warn(std::string("no sound: ") + Mix_GetError() + "; playing no music");
        mix->Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    mix->VolumeMusic(0);
    return std::unique_ptr<Player>(new Player(catalogue, std::move(playlist), std::move(warn)));
}

Player::Player(const Catalogue& catalogue, Playlist playlist, Warn warn)
    : catalogue_(catalogue), playlist_(std::move(playlist)), warn_(std::move(warn)) {}

// Undoes Open in reverse order: the music must be stopped and freed while the device and the mixer
// are still up.
Player::~Player() {
    const Mixer& mix = Loaded();
    mix.HaltMusic();
    if (music_) mix.FreeMusic(music_);
    mix.CloseAudio();
    mix.Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Compares the whole DOS path in any case with the catalogue's. A file that is neither the menu's
// nor a map's changes nothing, so the current track plays on while the program opens other files.
void Player::OnFileOpened(const char* dosPath) {
    if (dosPath == nullptr) return;
    const std::string path(dosPath);
    if (SameIgnoringCase(path, catalogue_.menuFile)) {
        Select(playlist_.menu);
        return;
    }
    for (size_t row = 0; row < catalogue_.maps.size(); ++row) {
        if (SameIgnoringCase(path, catalogue_.maps[row].file)) {
            Select(TrackForMap(playlist_, catalogue_, static_cast<int>(row)));
            return;
        }
    }
}

void Player::OnRetrace(const uint8_t (&dac)[256][3]) {
    // Adding 0.5 rounds to the nearest of the mixer's steps, 0 to 128: a level of 31/63 gives 63.
    const int volume = static_cast<int>(fade_.Observe(dac) * MIX_MAX_VOLUME + 0.5);
    if (volume != volume_) {
        volume_ = volume;
        Loaded().VolumeMusic(volume_);
    }
}

// Switches to `file`, or to silence when it is empty. Between calls `track_` names the playing
// file, and is empty with `music_` null when there is none.
void Player::Select(const std::string& file) {
    // Screens that share a track keep it running without a restart, as when two maps both fall
    // back to their game's.
    if (file == track_) return;
    if (music_) {
        Loaded().HaltMusic();
        Loaded().FreeMusic(music_);
        music_ = nullptr;
    }
    // Cleared before anything can fail; with the old name left here, a later return to that track
    // would end at the first test and stay silent.
    track_.clear();
    // A file that failed once is not tried again, so its warning comes once and not at each visit
    // to the screen.
    if (file.empty() || broken_.count(file) != 0) return;
    music_ = Loaded().LoadMUS(file.c_str());
    if (music_ == nullptr) {
        broken_.insert(file);
        warn_("cannot play " + hostpaths::ForMessage(file) + ": " + Mix_GetError() + "; that screen stays silent");
        return;
    }
    // Set before playing, so that a track chosen while the screen is dark starts at the faded
    // volume.
    Loaded().VolumeMusic(volume_);
    // -1 repeats the track until it is halted.
    if (Loaded().PlayMusic(music_, -1) != 0) {
        broken_.insert(file);
        warn_("cannot play " + hostpaths::ForMessage(file) + ": " + Mix_GetError() + "; that screen stays silent");
        Loaded().FreeMusic(music_);
        music_ = nullptr;
        return;
    }
    track_ = file;
}

}  // namespace music
