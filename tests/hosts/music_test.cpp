// The window host's music: the list in a music folder (what each line chooses, what is refused
// and why), the volume that follows the program's fades, and the player writing through SDL's
// file-writing audio driver: a map opened switches the track, what is written is not silent,
// and a missing or broken file gives one warning while everything else goes on.
#if __has_include(<SDL_mixer.h>)
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "COMMON/COLORS.h"
#include "COMMON/VGA.h"
#include "hosts/cli/music_catalogue.h"
#include "hosts/sdl/music.h"
#include "music_tones.h"
#include "pc/machine.h"
#include "support/scratch_dir.h"
#include "viewer/catalogue.h"

namespace fs = std::filesystem;

namespace {

// These numbers are keys of the playlist's maps and arguments of TrackForMap, so they have to
// follow the catalogue if its maps are renumbered.
constexpr int kBritannia4 = 13;  // u4/britannia (WORLD.MAP)
constexpr int kCove = 14;

// Binary mode keeps the bytes as given, so line ends reach the reader unchanged.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Holds a music folder with one entry for each way a name can succeed or fail, and collects the
// warnings of the latest parse or open in warnings_.
class MusicFolder : public testsupport::ScratchDirTest {
protected:
    MusicFolder() : ScratchDirTest("music") {}

    void SetUp() override {
        ScratchDirTest::SetUp();
        folder_ = dir_ / "music";
        fs::create_directories(folder_ / "sub");
        // A folder with a track's name, so that existing is not enough to be accepted.
        fs::create_directories(folder_ / "dir.ogg");
        // The outside file really exists, so a line naming it, directly or through the link, is
        // refused for where it lies and not for being absent.
        WriteText(dir_ / "outside.ogg", "x");
        fs::create_symlink(dir_ / "outside.ogg", folder_ / "out.ogg");
        // One letter is enough content, since reading a list accepts these files without decoding
        // them.
        for (const char* name : {"menu.ogg", "Town.OGG", "sub/x.ogg", "a b.ogg"}) WriteText(folder_ / name, "x");
    }

    // Clearing first means warnings_ holds the reports of this call alone.
    music::Playlist Parse(const std::string& text) {
        warnings_.clear();
        return music::ParseList(text, folder_.string(), "music.txt", catalogue_, [this](const std::string& m) {
            warnings_.push_back(m);
        });
    }
    // The path a track is expected to have; give the name in the case it has on disk, as the
    // comparisons are exact.
    std::string In(const std::string& name) const { return (folder_ / name).string(); }

    fs::path folder_;
    music::Catalogue catalogue_ = cli::MusicCatalogue();
    std::vector<std::string> warnings_;
};

// Each line of one list and what becomes of it: a track for what it names, or a warning for
// its line number with the reason.
TEST_F(MusicFolder, EachLineChoosesATrackOrIsReportedWithItsReason) {
    struct Line {
        std::string text;
        std::string warning;  // empty: the line is used (or skipped as a comment)
    };
    const std::vector<Line> lines = {
        {"\xEF\xBB\xBF# tracks for Velquor\r", ""},
        {"menu = menu.ogg", ""},
        {"  U4\t=  town.ogg  ", ""},                       // any case, the file too
        {"u4/britannia = sub\\x.ogg", ""},                 // "\" as a separator
        {"Cove = ./sub/../x.ogg", "goes out of the music folder"},
        {"cove = a b.ogg", ""},                            // spaces in a file name
        {"", ""},
        {"menu menu.ogg", "no '='; a line is NAME = FILE"},
        {" = menu.ogg", "no name before '='"},
        {"u5 =", "no file after '='"},
        {"u6 = menu.ogg", "'u6' is not menu, u3, u4, u5 or a map: no map is called \"u6\""},
        {"britannia = menu.ogg", "\"britannia\" names several maps: u4/britannia u5/britannia"},
        {"u3 = ../outside.ogg", "'../outside.ogg' goes out of the music folder"},
        {"u3 = " + (dir_ / "outside.ogg").string(), "is an absolute path; name a file inside the music folder"},
        {"u3 = out.ogg", "'out.ogg' leads outside the music folder (through a link)"},
        {"u3 = dir.ogg", "'dir.ogg' is not a file"},
        {"u3 = nothere.ogg", "'nothere.ogg': no such file in the music folder"},
        {"u3 = sub/nothere/x.ogg", "no such file in the music folder"},
        {"menu = sub/x.ogg", "'menu' was given a track on line 2 already; this line is ignored"},
        {"u4/world = menu.ogg", "'u4/world' was given a track on line 4 already"},  // the same map
        {std::string("u3 = a\x01.ogg"), "holds control characters"},
        {"u3 = " + std::string(5000, 'a'), "longer than 4096 characters"},
    };
    std::string text;
    for (const Line& l : lines) text += l.text + "\n";
    music::Playlist list = Parse(text);

    std::vector<std::string> expected;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].warning.empty()) expected.push_back("music.txt line " + std::to_string(i + 1) + ": ");
    }
    ASSERT_EQ(warnings_.size(), expected.size()) << ::testing::PrintToString(warnings_);
    // i walks the rows and w the warnings; w moves on only for a row that expects one, so both
    // stay in step. rfind from position 0 tests for a prefix.
    for (size_t i = 0, w = 0; i < lines.size(); ++i) {
        if (lines[i].warning.empty()) continue;
        EXPECT_EQ(warnings_[w].rfind(expected[w], 0), 0u) << warnings_[w];
        EXPECT_NE(warnings_[w].find(lines[i].warning), std::string::npos) << warnings_[w];
        ++w;
    }
    EXPECT_EQ(list.menu, In("menu.ogg"));
    // The key is lower case although the list says "U4", and the path has the spelling on disk
    // although the list says "town.ogg".
    EXPECT_EQ(list.games.at("u4"), In("Town.OGG"));
    // Every line for u3 or u5 was refused, so neither may have an entry; count() asks without the
    // exception at() would throw.
    EXPECT_EQ(list.games.count("u3"), 0u);
    EXPECT_EQ(list.games.count("u5"), 0u);
    EXPECT_EQ(list.maps.at(kBritannia4), In("sub/x.ogg"));
    EXPECT_EQ(list.maps.at(kCove), In("a b.ogg")) << "a refused line leaves its name free for a later one";
}

// Reports stop after 20 and one closing line counts the rest: 1000 - 20 = 980, hence 21 warnings.
TEST_F(MusicFolder, AListOfGarbageGivesTwentyReportsAndACount) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "garbage\n";
    music::Playlist list = Parse(text);
    ASSERT_EQ(warnings_.size(), 21u);
    EXPECT_EQ(warnings_.back(), "music.txt: 980 more lines with errors not shown");
    EXPECT_TRUE(list.Empty());
}

// Cove has a line of its own, which wins over the one for u4; Britannia has none and falls back to
// its game's track.
TEST_F(MusicFolder, AMapPlaysItsOwnTrackElseItsGamesElseNone) {
    music::Playlist list = Parse("u4 = town.ogg\ncove = menu.ogg\n");
    EXPECT_TRUE(warnings_.empty());
    EXPECT_EQ(music::TrackForMap(list, catalogue_, kCove), In("menu.ogg"));
    EXPECT_EQ(music::TrackForMap(list, catalogue_, kBritannia4), In("Town.OGG"));
    EXPECT_EQ(music::TrackForMap(list, catalogue_, 0), "") << "an Ultima III map: nothing listed";
    // MAP_COUNT used as a map number has to give no track as well.
    EXPECT_EQ(music::TrackForMap(list, catalogue_, MAP_COUNT), "");
}

// The steps build on each other: every one changes the folder the step before it left.
TEST_F(MusicFolder, TheListAndTheFolderAreFoundInAnyCase) {
    std::vector<std::string> warnings;
    auto warn = [&](const std::string& m) { warnings.push_back(m); };
    music::Playlist list;
    EXPECT_FALSE(music::ReadList(folder_.string(), catalogue_, list, warn));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("no music.txt in " + folder_.string()), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("playing no music"), std::string::npos);

    WriteText(folder_ / "MUSIC.TXT", "menu = menu.ogg\n");
    warnings.clear();
    EXPECT_TRUE(music::ReadList(folder_.string(), catalogue_, list, warn));
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(list.menu, In("menu.ogg"));

    // 1,048,577 bytes, one over the limit. The text is a single comment line, so nothing but its
    // size can be the reason for the refusal.
    WriteText(folder_ / "MUSIC.TXT", std::string((1 << 20) + 1, '#'));
    EXPECT_FALSE(music::ReadList(folder_.string(), catalogue_, list, warn));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("larger than 1 MiB"), std::string::npos) << warnings[0];

    EXPECT_EQ(music::FindFolder(dir_.string()), folder_.string());
    fs::rename(folder_, dir_ / "Music");
    EXPECT_EQ(music::FindFolder(dir_.string()), (dir_ / "Music").string());
    fs::remove_all(dir_ / "Music");
    // The folder is gone by now, so the plain file is the only thing with the right name, and it
    // must not count.
    WriteText(dir_ / "music", "a file, not a folder");
    EXPECT_EQ(music::FindFolder(dir_.string()), "");
}

// The volume at every retrace of the program's own fades, through the modelled PC.
class FadeRecorder : public pc::Host {
public:
    // One volume is stored per retrace, so an index into volumes is the number of retraces since
    // the last clear().
    void OnRetraceStart(uint64_t) override { volumes.push_back(follower.Observe(pc::Vga().dac)); }
    music::FadeFollower follower;
    std::vector<double> volumes;
};

// 256 colours of three channels. The remainder keeps each value within 0 to brightest, and the
// green of colour 15 is then set to brightest, so the peak is exact for whatever value is asked
// for.
std::vector<uint8_t> Palette(uint8_t brightest) {
    std::vector<uint8_t> p(768);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 7) % (brightest + 1u));
    p[3 * 15 + 1] = brightest;
    return p;
}

// The fades run on the modelled PC, whose state is shared, so the test starts from a reset and a
// black palette.
TEST(MusicFade, TheVolumeFollowsTheProgramsFades) {
    pc::Reset();
    FadeRecorder recorder;
    pc::SetHost(&recorder);
    const std::vector<uint8_t> bright = Palette(63);
    COLORS_SetBlackPalette();
    // Twenty black retraces let the follower settle on silence before the fade begins.
    for (int i = 0; i < 20; ++i) VGA_WaitRealVRT();

    // Up with the palette, step by step (retrace k shows k + 1 steps of 63).
    recorder.volumes.clear();
    // Despite its name this call raises the palette from black to the one given; COLORS_FadeIn
    // further down is the one that darkens it.
    COLORS_FadeOUT(1, bright.data());
    ASSERT_EQ(recorder.volumes.size(), 63u);
    for (size_t k = 0; k < 63; ++k) {
        // The tolerance is one and a half steps, about 0.024: at retrace 21 the volume may lie
        // between about 0.310 and 0.357.
        EXPECT_NEAR(recorder.volumes[k], k / 63.0, 1.5 / 63) << "fade up, retrace " << k;
    }
    recorder.volumes.clear();
    for (int i = 0; i < 20; ++i) VGA_WaitRealVRT();
    EXPECT_DOUBLE_EQ(recorder.volumes.back(), 1.0);

    // A red flash of the border changes nothing.
    recorder.volumes.clear();
    VGA_SetColor(0, 63, 0, 0);
    for (int i = 0; i < 4; ++i) VGA_WaitRealVRT();
    // Colour 0 gets its own value back, so the later fade starts from the same palette as before
    // the flash.
    VGA_SetColor(0, bright[0], bright[1], bright[2]);
    for (int i = 0; i < 4; ++i) VGA_WaitRealVRT();
    for (double v : recorder.volumes) EXPECT_DOUBLE_EQ(v, 1.0);

    // Down with it, to silence.
    recorder.volumes.clear();
    COLORS_FadeIn(1);
    ASSERT_EQ(recorder.volumes.size(), 63u);
    for (size_t k = 0; k < 63; ++k) {
        EXPECT_NEAR(recorder.volumes[k], 1.0 - k / 63.0, 1.5 / 63) << "fade down, retrace " << k;
    }
    for (int i = 0; i < 20; ++i) VGA_WaitRealVRT();
    EXPECT_DOUBLE_EQ(recorder.volumes.back(), 0.0);

    // A palette that shows for one frame while the screen is black (a mode set's) is not heard.
    recorder.volumes.clear();
    // The bright palette lasts for a single retrace before black returns. That may raise the
    // volume by 1/32 at most; the 1e-9 in the check allows for rounding.
    VGA_SetPalette(0, 255, bright.data());
    VGA_WaitRealVRT();
    COLORS_SetBlackPalette();
    for (int i = 0; i < 3; ++i) VGA_WaitRealVRT();
    EXPECT_LE(*std::max_element(recorder.volumes.begin(), recorder.volumes.end()), 1.0 / 32 + 1e-9);
    EXPECT_DOUBLE_EQ(recorder.volumes.back(), 0.0);

    // A dimmer screen reaches full volume once its palette has settled.
    recorder.volumes.clear();
    // The peak is 40 of 63, so a volume measured against 63 alone would stop near 0.63. The extra
    // retraces give the follower time to take 40 as full brightness.
    const std::vector<uint8_t> dim = Palette(40);
    COLORS_FadeOUT(1, dim.data());
    for (int i = 0; i < 40; ++i) VGA_WaitRealVRT();
    EXPECT_DOUBLE_EQ(recorder.volumes.back(), 1.0);
    // Reaching full volume must not involve a dip, so each retrace is compared with the one before
    // it.
    for (size_t k = 1; k < recorder.volumes.size(); ++k) {
        EXPECT_GE(recorder.volumes[k], recorder.volumes[k - 1]) << "retrace " << k;
    }
    // The recorder is a local variable, so the machine has to let go of it before the test
    // returns.
    pc::SetHost(nullptr);
}

// The player through SDL's disk audio driver, which writes the mixed audio to a file in real time.
class MusicPlayer : public MusicFolder {
protected:
    // The driver is chosen through the environment, so both variables are set here, before a test
    // opens a player.
    void SetUp() override {
        MusicFolder::SetUp();
        raw_ = dir_ / "audio.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw_.c_str(), 1);
        // The tones are two octaves apart: within the 15% that Loud allows, 440 Hz covers 374 to
        // 506 and 1760 Hz covers 1496 to 2024, so a stretch cannot count as both.
        musictest::WriteTone((folder_ / "menu.wav").string(), 440);
        musictest::WriteTone((folder_ / "u4.wav").string(), 1760);
    }
    // The variables belong to the process, and later tests would otherwise inherit the disk
    // driver.
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        MusicFolder::TearDown();
    }
    // The result is null when no track can be played or the device does not open. The player goes
    // on reporting through the callback after this returns, so warnings_ keeps growing.
    std::unique_ptr<music::Player> Open() {
        warnings_.clear();
        return music::Player::Open(folder_.string(), catalogue_, [this](const std::string& m) {
            warnings_.push_back(m);
        });
    }
    // Shows the player a fully white palette for 40 retraces, long enough for its volume to rise
    // to the top.
    static void Bright(music::Player& player) {
        static uint8_t dac[256][3];
        for (auto& e : dac) e[0] = e[1] = e[2] = 63;
        for (int i = 0; i < 40; ++i) player.OnRetrace(dac);
    }
    fs::path raw_;
};

TEST_F(MusicPlayer, OpeningAMapSwitchesTrackAndTheAudioIsNotSilent) {
    WriteText(folder_ / "music.txt", "menu = menu.wav\nu4 = u4.wav\n");
    std::unique_ptr<music::Player> player = Open();
    ASSERT_NE(player, nullptr) << ::testing::PrintToString(warnings_);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // The result is how often the device has been opened. Format and channels are fatal checks
    // because Stretches decodes four bytes per frame, signed 16-bit stereo.
    ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1);
    ASSERT_EQ(format, AUDIO_S16LSB);
    ASSERT_EQ(channels, 2);

    EXPECT_EQ(player->Track(), "") << "nothing plays before the menu";
    // The player learns of screens from the files the program opens: this font stands for the
    // menu, a map file for its map.
    player->OnFileOpened("DATA\\LOGO.FNT");
    EXPECT_EQ(player->Track(), In("menu.wav"));
    Bright(*player);
    EXPECT_EQ(player->Volume(), 128);
    // The driver writes in real time, so 400 ms give about eight stretches of 50 ms; the checks
    // below ask for three, which leaves room for slow starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));

    player->OnFileOpened("DATA\\ULTIMA4\\WORLD.MAP");
    EXPECT_EQ(player->Track(), In("u4.wav"));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Cove has no line of its own and falls back to u4. The lower-case path also shows that file
    // names are matched in any case.
    player->OnFileOpened("data\\ultima4\\cove.ult");
    EXPECT_EQ(player->Track(), In("u4.wav")) << "another map of the game: the same track plays on";
    player->OnFileOpened("DATA\\ULTIMA4\\ULTIMA4.QVT");
    EXPECT_EQ(player->Track(), In("u4.wav")) << "a tile set is no new screen";
    // Playback has to end before the file is read back, and warnings given while closing are still
    // caught by the next check.
    player.reset();
    EXPECT_TRUE(warnings_.empty()) << ::testing::PrintToString(warnings_);

    const std::vector<musictest::Stretch> audio = musictest::Stretches(ReadFile(raw_), rate);
    // The "first" indices start past the end, so a track that is never heard cannot seem to come
    // early.
    size_t firstMenu = audio.size(), lastMenu = 0, firstMap = audio.size(), loudMenu = 0, loudMap = 0;
    for (size_t i = 0; i < audio.size(); ++i) {
        if (musictest::Loud(audio[i], 440)) {
            firstMenu = std::min(firstMenu, i);
            lastMenu = i;
            ++loudMenu;
        }
        if (musictest::Loud(audio[i], 1760)) {
            firstMap = std::min(firstMap, i);
            ++loudMap;
        }
    }
    EXPECT_GE(loudMenu, 3u) << "the menu's track was heard";
    EXPECT_GE(loudMap, 3u) << "the map's track was heard";
    EXPECT_LT(firstMenu, firstMap);
    // Strictly less: not one stretch with the menu's tone may come at or after the first with the
    // map's.
    EXPECT_LT(lastMenu, firstMap) << "the menu's track stopped when the map's began";
}

TEST_F(MusicPlayer, AMissingOrBrokenFileGivesOneWarningAndTheRestGoesOn) {
    // This file exists, so its line is accepted and the failure appears only when it is played;
    // missing.ogg is already refused while the list is read. That is why the warnings arrive one
    // at a time.
    WriteText(folder_ / "broken.ogg", "OggS but not really an Ogg stream at all");
    WriteText(folder_ / "music.txt", "menu = broken.ogg\nu3 = missing.ogg\nu4 = u4.wav\n");
    std::unique_ptr<music::Player> player = Open();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("line 2: 'missing.ogg': no such file in the music folder"), std::string::npos)
        << warnings_[0];

    player->OnFileOpened("DATA\\LOGO.FNT");
    ASSERT_EQ(warnings_.size(), 2u);
    EXPECT_EQ(warnings_[1].rfind("cannot play " + In("broken.ogg") + ": ", 0), 0u) << warnings_[1];
    EXPECT_EQ(player->Track(), "");
    // Retraces keep coming while no track is loaded, and the player has to take them.
    Bright(*player);

    player->OnFileOpened("DATA\\ULTIMA4\\WORLD.MAP");
    EXPECT_EQ(player->Track(), In("u4.wav"));
    // The broken track is asked for again here and once more below, three times in all, while the
    // count of warnings stays at two. The map in between belongs to u3, whose line was refused, so
    // it has no track.
    player->OnFileOpened("DATA\\LOGO.FNT");
    player->OnFileOpened("DATA\\ULTIMA3\\SOSARIA.MAP");
    EXPECT_EQ(player->Track(), "");
    player->OnFileOpened("DATA\\LOGO.FNT");
    EXPECT_EQ(warnings_.size(), 2u) << "each file is reported once: " << ::testing::PrintToString(warnings_);
}

TEST_F(MusicPlayer, NothingToPlayOpensNoAudioDevice) {
    // A list without a usable line, and an audio device that cannot be opened: one warning each.
    WriteText(folder_ / "music.txt", "u4 = missing.ogg\n");
    // The first warning is for the refused line, the second for a list that has nothing left to
    // play.
    EXPECT_EQ(Open(), nullptr);
    ASSERT_EQ(warnings_.size(), 2u) << ::testing::PrintToString(warnings_);
    EXPECT_NE(warnings_[1].find("gives no track that can be played; playing no music"), std::string::npos);
    // The disk driver creates its file when the device opens, so the file's absence shows that
    // opening was not attempted.
    EXPECT_FALSE(fs::exists(raw_)) << "no audio device was opened";

    WriteText(folder_ / "music.txt", "menu = menu.wav\n");
    // Replaces the driver set in SetUp; the list is good this time, so the device is the only
    // thing that can fail.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(Open(), nullptr);
    ASSERT_EQ(warnings_.size(), 1u) << ::testing::PrintToString(warnings_);
    EXPECT_EQ(warnings_[0].rfind("no sound: ", 0), 0u) << warnings_[0];
}

}  // namespace
#endif
