// The `velquor` program in a real window on a virtual X display (Xvfb): the menu is shown in
// its colours, typed keys reach the program, the closing text stays until a key, closing the
// window ends the run, and the music of a music folder follows the screens. Each test starts
// its own X server and skips when the X tools are not installed. Sound goes through SDL's
// file-writing audio driver, into the test's folder.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "COMMON/COLORS.h"
#include "hosts/common/first_start.h"
#include "pictures/gif.h"
#include "pictures/png.h"
#include "hosts/headless/headless.h"
#include "music_tones.h"
#include "pc/machine.h"
#include "tools/lib/demo.h"
#include "viewer/alloc.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool OnPath(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process with its standard output (and error) in a file; killed if still running.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::string& cwd, const std::string& outFile, int keepFd = -1) {
        pid_ = fork();
        if (pid_ == 0) {
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
            int out = open(outFile.empty() ? "/dev/null" : outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            int in = open("/dev/null", O_RDONLY);
            if (in >= 0) dup2(in, 0);
            for (int fd = 3; fd < 256; ++fd) {
                if (fd != keepFd) close(fd);
            }
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // True once the process has ended; its exit status in `status` (-1 if killed by a signal).
    bool Exited(int& status) {
        if (exited_) {
            status = status_;
            return true;
        }
        int ws = 0;
        if (waitpid(pid_, &ws, WNOHANG) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
            status = status_;
            return true;
        }
        return false;
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

// Polls `ready` until it holds or `limit` passes.
bool WaitFor(std::chrono::milliseconds limit, const std::function<bool()>& ready,
             std::chrono::milliseconds step = 50ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(step);
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

struct Rgb {
    int r, g, b;
};
int Distance(const Rgb& a, const Rgb& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import"}) {
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
        }
        binary_ = fs::path(VELQUOR_BINARY_DIR) / "hosts" / "velquor";
        if (!fs::exists(binary_)) GTEST_SKIP() << binary_ << " is not built";
        dataRoot_ = VELQUOR_SOURCE_DIR;
        if (!fs::exists(fs::path(dataRoot_) / "DATA" / "LOGO.RAW") ||
            !fs::exists(fs::path(dataRoot_) / "DATA" / "LOGO.FNT")) {
            GTEST_SKIP() << "DATA/LOGO.RAW or DATA/LOGO.FNT is missing";
        }
        dir_ = fs::temp_directory_path() / ("velquor-window-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);

        // Xvfb chooses a free display itself and writes its number to the pipe.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb_ = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp"},
            std::map<std::string, std::string>{}, "", (dir_ / "xvfb.log").string(), fds[1]);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << ReadFile(dir_ / "xvfb.log");
        display_ = ":" + number;
    }

    void TearDown() override {
        velquor_.reset();
        xvfb_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // The run's environment: the test's display, and a home and XDG folders of its own, so
    // that nothing of the user's is read or written.
    std::map<std::string, std::string> Environment() const {
        return {{"DISPLAY", display_},
                {"HOME", (dir_ / "home").string()},
                {"XDG_STATE_HOME", (dir_ / "home" / "state").string()},
                {"XDG_DATA_HOME", (dir_ / "home" / "data").string()},
                {"XDG_CONFIG_HOME", (dir_ / "home" / "config").string()},
                {"XDG_CACHE_HOME", (dir_ / "home" / "cache").string()}};
    }
    std::string StateFile() const { return firststart::StateFile((dir_ / "home" / "state").string(), ""); }

    // Without maps in the data root the window shows the first start's page before the
    // program; unless `firstStart`, the page is taken as declined already for this root.
    void StartVelquor(const std::vector<std::string>& options = {}, const std::string& dataRoot = "",
                      bool firstStart = false) {
        const std::string root = dataRoot.empty() ? dataRoot_ : dataRoot;
        std::string error;
        if (!firstStart) {
            ASSERT_TRUE(firststart::SetDeclined(StateFile(), root, true, &error)) << error;
        }
        std::vector<std::string> argv = {binary_.string(), "--data", root};
        argv.insert(argv.end(), options.begin(), options.end());
        std::map<std::string, std::string> env = Environment();
        env["SDL_AUDIODRIVER"] = "disk";
        env["SDL_DISKAUDIOFILE"] = Audio().string();
        velquor_ = std::make_unique<Child>(argv, env, dir_.string(), (dir_ / "out.txt").string());
    }

    // Where the sound of the run is written, when an audio device is opened.
    fs::path Audio() const { return dir_ / "audio.raw"; }

    std::string X(const std::string& args) { return "DISPLAY=" + display_ + " " + args; }

    // The id of the program's window, once it is mapped.
    std::string WindowId() {
        std::string id;
        WaitFor(10s, [&] {
            id = Capture(X("xdotool search --onlyvisible --name '^Velquor$' 2>/dev/null | head -n 1"));
            while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
            return !id.empty();
        });
        return id;
    }

    // A screenshot of the window as RGB. An import that hangs (seen on a loaded machine while a
    // window was being mapped) is given up after a while, and the caller tries again.
    bool Screenshot(const std::string& id, int& w, int& h, std::vector<uint8_t>& rgb) {
        fs::path file = dir_ / "shot.png";
        fs::remove(file);
        if (std::system(X("timeout 10 import -window " + id + " png24:" + file.string() + " 2>/dev/null").c_str()) != 0) {
            return false;
        }
        std::string error;
        return hostpng::ReadRgb(file.string(), w, h, rgb, &error);
    }

    // Whether the window shows the first start's page: most of it in the page's background.
    bool PageShown(const std::string& id) {
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        if (!Screenshot(id, w, h, rgb) || w <= 0 || h <= 0) return false;
        size_t page = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) page += rgb[i] == 0 && rgb[i + 1] == 0 && rgb[i + 2] == 96;
        return page > rgb.size() / 3 / 2;
    }

    // F12 until a new screenshot is saved (which shows that the program runs: the first
    // start's page takes no host keys); its size.
    bool SavedByF12(int& w, int& h) {
        auto shots = [&] {
            std::vector<fs::path> found;
            for (const auto& e : fs::directory_iterator(dir_)) {
                if (e.path().extension() == ".png" && e.path().filename().string().rfind("velquor-", 0) == 0) {
                    found.push_back(e.path());
                }
            }
            return found;
        };
        const size_t before = shots().size();
        return WaitFor(15s, [&] {
            std::system(X("xdotool key F12").c_str());
            return WaitFor(2s, [&] {
                std::vector<fs::path> now = shots();
                if (now.size() <= before) return false;
                std::sort(now.begin(), now.end());
                std::vector<uint8_t> pixels;
                std::string error;
                return hostpng::ReadRgb(now.back().string(), w, h, pixels, &error);
            });
        }, 300ms);
    }

    fs::path binary_;
    std::string dataRoot_;
    fs::path dir_;
    std::string display_;
    std::unique_ptr<Child> xvfb_;
    std::unique_ptr<Child> velquor_;
};

// The menu's 16 colours as the modelled monitor shows them, and colour 8 (the title's text
// colour), from a headless run of the same program up to a frame where the menu is bright.
void MenuColours(const std::string& dataRoot, std::vector<Rgb>& colours, Rgb& text) {
    headless::Options o;
    o.dataRoot = dataRoot;
    o.maxFrames = 200;
    o.echoStdout = false;
    headless::Result r = headless::Run(o, [] { Introduction(); });
    ViewerReleaseAll();
    ASSERT_EQ(r.status, 4) << r.message;
    auto eight = [](uint8_t v) { return (v & 0x3F) * 255 / 63; };
    for (int j = 0; j < 16; ++j) {
        const uint8_t* e = pc::Vga().dac[COLORS_ubTxtColorRegs[j]];
        colours.push_back({eight(e[0]), eight(e[1]), eight(e[2])});
    }
    text = colours[8];
}

TEST_F(WindowTest, MenuShownAndKeysReachTheProgram) {
    std::vector<Rgb> colours;
    Rgb text{};
    MenuColours(dataRoot_, colours, text);
    if (HasFatalFailure()) return;

    StartVelquor();
    std::string id = WindowId();
    ASSERT_FALSE(id.empty()) << "no window appeared: " << ReadFile(dir_ / "out.txt");

    // Once the menu has brightened, nearly every pixel is one of the menu's colours (scaling
    // blends only at edges), and the title row holds the text colour.
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    double inMenuColours = 0;
    int titlePixels = 0;
    bool shown = WaitFor(15s, [&] {
        if (!Screenshot(id, w, h, rgb) || w <= 0 || h <= 0) return false;
        size_t near = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            Rgb p{rgb[i], rgb[i + 1], rgb[i + 2]};
            for (const Rgb& c : colours) {
                if (Distance(p, c) <= 24) {
                    ++near;
                    break;
                }
            }
        }
        inMenuColours = static_cast<double>(near) / (static_cast<double>(w) * h);
        // Row 9 of 50 (the title) is y from 9/50 to 10/50 of the picture, columns 34 to 45
        // of 80; the picture fills the 4:3 window.
        titlePixels = 0;
        for (int y = h * 9 / 50; y < h * 10 / 50; ++y) {
            for (int x = w * 34 / 80; x < w * 46 / 80; ++x) {
                const uint8_t* px = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                if (Distance({px[0], px[1], px[2]}, text) <= 24) ++titlePixels;
            }
        }
        return inMenuColours > 0.8 && titlePixels >= 20;
    }, 200ms);
    EXPECT_TRUE(shown) << "share of menu colours " << inMenuColours << ", title pixels " << titlePixels;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    // F12 saves the modelled display at its own resolution in the current folder; the
    // program does not see the key. Without --screenshot-format it is a PNG.
    std::system(X("xdotool mousemove --window " + id + " 100 100").c_str());
    std::system(X("xdotool key F12").c_str());
    const fs::path shot = dir_ / "velquor-0001.png";
    int sw = 0, sh = 0;
    std::vector<uint8_t> saved;
    std::string error;
    EXPECT_TRUE(WaitFor(5s, [&] { return hostpng::ReadRgb(shot.string(), sw, sh, saved, &error); })) << error;
    EXPECT_EQ(sw, 720);
    EXPECT_EQ(sh, 400);
    // Shift+F12 saves the other format, GIF, under the next number.
    std::system(X("xdotool key shift+F12").c_str());
    const fs::path gif = dir_ / "velquor-0002.gif";
    EXPECT_TRUE(WaitFor(5s, [&] { return hostgif::ReadRgb(gif.string(), sw, sh, saved, &error); })) << error;
    EXPECT_EQ(sw, 720);
    EXPECT_EQ(sh, 400);

    // ESC moves to QUIT, Enter confirms: the menu darkens and the closing text is printed.
    std::system(X("xdotool key Escape").c_str());
    std::this_thread::sleep_for(100ms);
    std::system(X("xdotool key Return").c_str());
    bool closing = WaitFor(15s, [&] { return ReadFile(dir_ / "out.txt").find("Ehancements wished:") != std::string::npos; });
    ASSERT_TRUE(closing) << ReadFile(dir_ / "out.txt");

    // The closing text fades in and stays: the window waits for a key after the program ended.
    bool textShown = WaitFor(10s, [&] {
        if (!Screenshot(id, w, h, rgb)) return false;
        size_t bright = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 300) ++bright;
        }
        return bright > 500;
    }, 200ms);
    EXPECT_TRUE(textShown);
    int status = -2;
    EXPECT_FALSE(velquor_->Exited(status)) << "the window closed before a key was pressed";

    // Any key now ends velquor (sent until it has; the first may still reach the program if
    // its fade had not quite finished).
    bool ended = WaitFor(10s, [&] {
        if (velquor_->Exited(status)) return true;
        std::system(X("xdotool key space").c_str());
        return false;
    }, 300ms);
    ASSERT_TRUE(ended);
    EXPECT_EQ(status, 0) << ReadFile(dir_ / "out.txt");
}

// A map whose files are missing: the program's message goes by on the screen as on DOS; the
// window's title shows it with the host file and the import command until the next key, and
// stderr names the host file.
TEST_F(WindowTest, AMapThatFailsToOpenIsNamedInTheTitle) {
    const fs::path root = dir_ / "root";
    fs::create_directories(root);
    StartVelquor({}, root.string());
    std::string id = WindowId();
    ASSERT_FALSE(id.empty()) << "no window appeared: " << ReadFile(dir_ / "out.txt");
    auto title = [&] {
        std::string name = Capture(X("xdotool getwindowname " + id + " 2>/dev/null"));
        while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
        return name;
    };
    EXPECT_EQ(title(), "Velquor");
    // The menu reads keys once it has faded in; Enter opens the first map, Sosaria.
    std::this_thread::sleep_for(1500ms);
    std::system(X("xdotool mousemove --window " + id + " 100 100").c_str());
    std::system(X("xdotool key Return").c_str());
    const std::string expected = "Velquor - Could not open file " + (root / "DATA" / "ULTIMA3" / "SOSARIA.MAP").string() +
                                 "; import your games with 'velquor-data import --root " + root.string() + " GAMEDIR'";
    EXPECT_TRUE(WaitFor(10s, [&] { return title() == expected; })) << title() << "\n" << ReadFile(dir_ / "out.txt");
    const std::string out = ReadFile(dir_ / "out.txt");
    EXPECT_NE(out.find("velquor: Could not open file " + (root / "DATA" / "ULTIMA3" / "SOSARIA.MAP").string() + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("ERROR: Could not open file DATA\\ULTIMA3\\SOSARIA.MAP"), std::string::npos) << out;
    // The next key puts the plain title back.
    std::system(X("xdotool key Down").c_str());
    EXPECT_TRUE(WaitFor(5s, [&] { return title() == "Velquor"; })) << title();
}

// Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
bool SendClose(const std::string& display, unsigned long window) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return false;
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto intern = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
    auto send = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XFlush"));
    auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    bool ok = false;
    if (open && intern && send && flush && closeDisplay) {
        if (Display* d = open(display.c_str())) {
            XEvent e = {};
            e.xclient.type = ClientMessage;
            e.xclient.window = window;
            e.xclient.message_type = intern(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(intern(d, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            ok = send(d, window, False, NoEventMask, &e) != 0;
            flush(d);
            closeDisplay(d);
        }
    }
    dlclose(x11);
    return ok;
}

// No maps at all, started as from the desktop (no --data, the default data root not made
// yet): the window shows the first start's page before the program; "Make sample maps now"
// (Return) runs velquor-data demo into the data root, and the program then starts with them:
// Enter on the menu opens the first map.
TEST_F(WindowTest, FirstStartMakesSampleMapsAndTheMenuOpensThem) {
    const fs::path tool = fs::path(VELQUOR_BINARY_DIR) / "tools" / "velquor-data";
    if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not built";
    const fs::path root = dir_ / "home" / "data" / "velquor";
    velquor_ = std::make_unique<Child>(std::vector<std::string>{binary_.string()}, Environment(), dir_.string(),
                                       (dir_ / "out.txt").string());
    std::string id = WindowId();
    ASSERT_FALSE(id.empty()) << "no window appeared: " << ReadFile(dir_ / "out.txt");
    ASSERT_TRUE(WaitFor(10s, [&] { return PageShown(id); }, 200ms)) << ReadFile(dir_ / "out.txt");
    EXPECT_FALSE(fs::exists(root));
    std::system(X("xdotool mousemove --window " + id + " 100 100 key Return").c_str());
    ASSERT_TRUE(WaitFor(15s, [&] { return fs::exists(root / "DATA" / "SAMPLES.TXT"); })) << ReadFile(dir_ / "out.txt");
    // The menu: F12 saves its text screen; then Enter opens Sosaria, a 320x200 screen.
    int w = 0, h = 0;
    ASSERT_TRUE(SavedByF12(w, h)) << ReadFile(dir_ / "out.txt");
    EXPECT_EQ(w, 720);
    std::this_thread::sleep_for(2000ms);
    std::system(X("xdotool key Return").c_str());
    EXPECT_TRUE(WaitFor(15s, [&] { return SavedByF12(w, h) && w == 320 && h == 200; })) << w << "x" << h;
    const std::string out = ReadFile(dir_ / "out.txt");
    EXPECT_EQ(out.find("Could not open"), std::string::npos) << out;
    ASSERT_TRUE(SendClose(display_, std::stoul(id)));
    int status = -2;
    EXPECT_TRUE(WaitFor(10s, [&] { return velquor_->Exited(status); }));
    EXPECT_EQ(status, 0);
    // Nothing was remembered: the maps are there now.
    EXPECT_FALSE(firststart::Declined(StateFile(), root.string()));
}

// "Continue" (Esc) starts the program without maps, and is remembered for the data root: the
// next start goes straight to the program. Closing the window on the page ends the run.
TEST_F(WindowTest, FirstStartContinueIsRememberedForTheDataRoot) {
    const fs::path root = dir_ / "empty";
    fs::create_directories(root);
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first start" : "second start");
        fs::remove(dir_ / "out.txt");
        StartVelquor({}, root.string(), true);
        std::string id = WindowId();
        ASSERT_FALSE(id.empty()) << "no window appeared: " << ReadFile(dir_ / "out.txt");
        std::system(X("xdotool mousemove --window " + id + " 100 100").c_str());
        if (first) {
            ASSERT_TRUE(WaitFor(10s, [&] { return PageShown(id); }, 200ms)) << ReadFile(dir_ / "out.txt");
            std::system(X("xdotool key Escape").c_str());
        }
        int w = 0, h = 0;
        ASSERT_TRUE(SavedByF12(w, h)) << ReadFile(dir_ / "out.txt");
        EXPECT_EQ(w, 720);
        EXPECT_TRUE(firststart::Declined(StateFile(), root.string()));
        ASSERT_TRUE(SendClose(display_, std::stoul(id)));
        int status = -2;
        EXPECT_TRUE(WaitFor(10s, [&] { return velquor_->Exited(status); }));
        EXPECT_EQ(status, 0);
    }
    // An empty data root of its own gets the page; closing the window there ends the run
    // without the program, and remembers nothing.
    const fs::path other = dir_ / "other";
    fs::create_directories(other);
    StartVelquor({}, other.string(), true);
    std::string id = WindowId();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(WaitFor(10s, [&] { return PageShown(id); }, 200ms)) << ReadFile(dir_ / "out.txt");
    ASSERT_TRUE(SendClose(display_, std::stoul(id)));
    int status = -2;
    EXPECT_TRUE(WaitFor(10s, [&] { return velquor_->Exited(status); }));
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(firststart::Declined(StateFile(), other.string()));
    EXPECT_EQ(ReadFile(dir_ / "out.txt").find("Ehancements"), std::string::npos);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramAtOnce) {
    StartVelquor();
    std::string id = WindowId();
    ASSERT_FALSE(id.empty()) << "no window appeared: " << ReadFile(dir_ / "out.txt");
    // Close while the program runs (it fades and then animates the menu until told otherwise).
    std::this_thread::sleep_for(300ms);
    int status = -2;
    ASSERT_FALSE(velquor_->Exited(status));
    ASSERT_TRUE(SendClose(display_, std::stoul(id)));
    bool ended = WaitFor(10s, [&] { return velquor_->Exited(status); });
    ASSERT_TRUE(ended) << "still running after the close request";
    EXPECT_EQ(status, 0) << ReadFile(dir_ / "out.txt");
    // No closing text: the program was stopped, not finished.
    EXPECT_EQ(ReadFile(dir_ / "out.txt").find("Ehancements"), std::string::npos);
    // Without --music and without a music folder no audio device was opened.
    EXPECT_FALSE(fs::exists(Audio()));
}

// --goto with a name the map does not have: the legend says so; the player then leaves by
// QUIT as usual, which is a success (only a headless script ends with status 6).
TEST_F(WindowTest, AGotoThatNamesNoPlaceStillEndsWithStatusZeroAfterQuit) {
    std::ostringstream out, err;
    ASSERT_EQ(vdata::RunDemo(dir_ / "root", vdata::DemoMode::kReplace, out, err), 0) << err.str();
    StartVelquor({"--enhanced", "--open", "u4/britannia", "--goto", "Atlantis"}, (dir_ / "root").string());
    std::string id = WindowId();
    ASSERT_FALSE(id.empty()) << "no window appeared: " << ReadFile(dir_ / "out.txt");
    std::system(X("xdotool mousemove --window " + id + " 100 100").c_str());
    // ESC leaves the map for the menu, ESC there moves to QUIT and Enter takes it; sent until
    // the closing text is printed, then any key ends velquor.
    int status = -2;
    bool ended = WaitFor(30s, [&] {
        if (velquor_->Exited(status)) return true;
        const bool closing = ReadFile(dir_ / "out.txt").find("Ehancements wished:") != std::string::npos;
        std::system(X(closing ? "xdotool key space" : "xdotool key Escape").c_str());
        if (!closing) {
            std::this_thread::sleep_for(100ms);
            std::system(X("xdotool key Return").c_str());
        }
        return false;
    }, 500ms);
    ASSERT_TRUE(ended) << ReadFile(dir_ / "out.txt");
    EXPECT_EQ(status, 0) << ReadFile(dir_ / "out.txt");
    EXPECT_NE(ReadFile(dir_ / "out.txt").find("--goto Atlantis: the map has no place of that name"), std::string::npos)
        << ReadFile(dir_ / "out.txt");
}

// --screenshot-format gif: F12 saves GIF, Shift+F12 PNG, in the --screenshot-dir folder.
TEST_F(WindowTest, ScreenshotFormatChoosesWhatF12Saves) {
    StartVelquor({"--screenshot-format", "gif", "--screenshot-dir", (dir_ / "shots").string()});
    fs::create_directories(dir_ / "shots");
    std::string id = WindowId();
    ASSERT_FALSE(id.empty()) << "no window appeared: " << ReadFile(dir_ / "out.txt");
    std::system(X("xdotool mousemove --window " + id + " 100 100").c_str());
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    // The first picture may still be on its way: F12 until a GIF is there.
    EXPECT_TRUE(WaitFor(10s, [&] {
        std::system(X("xdotool key F12").c_str());
        return hostgif::ReadRgb((dir_ / "shots" / "velquor-0001.gif").string(), w, h, rgb, &error);
    }, 300ms)) << error << ReadFile(dir_ / "out.txt");
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 400);
    std::system(X("xdotool key shift+F12").c_str());
    EXPECT_TRUE(WaitFor(5s, [&] {
        for (const auto& e : fs::directory_iterator(dir_ / "shots")) {
            if (e.path().extension() == ".png") return hostpng::ReadRgb(e.path().string(), w, h, rgb, &error);
        }
        return false;
    })) << error;
    EXPECT_EQ(w, 720);
    ASSERT_TRUE(SendClose(display_, std::stoul(id)));
    int status = -2;
    EXPECT_TRUE(WaitFor(10s, [&] { return velquor_->Exited(status); }));
    EXPECT_EQ(status, 0);
}

// Voluntary context switches of all of a process's threads: one per wake-up from a sleep.
long WakeUps(pid_t pid) {
    long total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
        }
    }
    return total;
}

// A map view waiting for a key sleeps: no wake-ups while nothing changes. Modelled time
// still keeps up with real time across the sleep (the retraces counted match the run's
// length), and the keys typed afterwards still reach the program. --stats names the first lit
// picture: the menu's, as its fade-in ends.
TEST_F(WindowTest, AMapWaitingForAKeySleepsAndTimeCatchesUp) {
    const fs::path tool = fs::path(VELQUOR_BINARY_DIR) / "tools" / "velquor-data";
    if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not built";
    const fs::path data = dir_ / "data";
    fs::create_directories(data / "DATA");
    fs::copy(fs::path(dataRoot_) / "DATA" / "LOGO.RAW", data / "DATA" / "LOGO.RAW");
    fs::copy(fs::path(dataRoot_) / "DATA" / "LOGO.FNT", data / "DATA" / "LOGO.FNT");
    ASSERT_EQ(std::system((tool.string() + " demo --keep-existing " + data.string() + " >/dev/null 2>&1").c_str()), 0);

    velquor_ = std::make_unique<Child>(
        std::vector<std::string>{binary_.string(), "--data", data.string(), "--scale", "1", "--stats"}, Environment(),
        dir_.string(), (dir_ / "out.txt").string());
    std::string id = WindowId();
    ASSERT_FALSE(id.empty()) << "no window appeared: " << ReadFile(dir_ / "out.txt");
    // The menu is up after about 2 s (two fades); Enter opens the first map, which fades in.
    std::this_thread::sleep_for(2500ms);
    std::system(X("xdotool mousemove --window " + id + " 100 100 key Return").c_str());
    std::this_thread::sleep_for(3000ms);

    const long before = WakeUps(velquor_->Pid());
    std::this_thread::sleep_for(2000ms);
    const long woken = WakeUps(velquor_->Pid()) - before;
    EXPECT_LT(woken, 20) << "wake-ups in 2 s of waiting for a key";

    // Keys still work: back to the menu, to QUIT, and out.
    std::system(X("xdotool key Escape").c_str());
    std::this_thread::sleep_for(1500ms);
    std::system(X("xdotool key Escape").c_str());
    std::this_thread::sleep_for(300ms);
    std::system(X("xdotool key Return").c_str());
    ASSERT_TRUE(WaitFor(15s, [&] { return ReadFile(dir_ / "out.txt").find("Ehancements wished:") != std::string::npos; }))
        << ReadFile(dir_ / "out.txt");
    int status = -2;
    ASSERT_TRUE(WaitFor(10s, [&] {
        if (velquor_->Exited(status)) return true;
        std::system(X("xdotool key space").c_str());
        return false;
    }, 300ms));
    EXPECT_EQ(status, 0) << ReadFile(dir_ / "out.txt");
    // "stats (at the end): S s, N retraces (H Hz)": the display's 70.09 Hz over the whole
    // run, sleep included (the program's own run ends a little before the window does).
    const std::string out = ReadFile(dir_ / "out.txt");
    const size_t at = out.find("retraces (");
    ASSERT_NE(at, std::string::npos) << out;
    const double hz = std::stod(out.substr(at + 10));
    EXPECT_GT(hz, 60.0) << out;
    EXPECT_LT(hz, 71.0) << out;
    // The first lit picture is the menu's, at the end of its fade-in from black (about 0.95 s):
    // not the cursor or the few cells lit before it, and not missed.
    const size_t lit = out.find("first lit picture presented ");
    ASSERT_NE(lit, std::string::npos) << out;
    const double litAt = std::stod(out.substr(lit + 28));
    EXPECT_GT(litAt, 0.6) << out;
    EXPECT_LT(litAt, 5.0) << out;
}

// A music folder below the data root: the menu's track is heard with the menu; Enter opens the
// first map (Ultima III's Sosaria), and its game's track follows, after the menu's has faded
// out with the menu. A line naming a missing file is reported once and the rest plays.
TEST_F(WindowTest, MusicFollowsTheScreens) {
    const fs::path root = dir_ / "root";
    fs::create_directories(root / "DATA");
    for (const char* name : {"LOGO.RAW", "LOGO.FNT"}) {
        fs::copy_file(fs::path(dataRoot_) / "DATA" / name, root / "DATA" / name);
    }
    for (const vdata::DemoFile& f : vdata::GenerateDemoFiles()) {
        if (f.dosPath.find("ULTIMA3") == std::string::npos) continue;
        std::string path = f.dosPath;
        std::replace(path.begin(), path.end(), '\\', '/');
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path, std::ios::binary).write(reinterpret_cast<const char*>(f.bytes.data()),
                                                           static_cast<std::streamsize>(f.bytes.size()));
    }
    fs::create_directories(root / "music");
    musictest::WriteTone((root / "music" / "menu.wav").string(), 440);
    musictest::WriteTone((root / "music" / "sosaria.wav").string(), 1760);
    std::ofstream(root / "music" / "music.txt") << "menu = menu.wav\nu3 = sosaria.wav\nu5 = missing.ogg\n";

    StartVelquor({}, root.string());
    std::string id = WindowId();
    ASSERT_FALSE(id.empty()) << "no window appeared: " << ReadFile(dir_ / "out.txt");
    std::system(X("xdotool mousemove --window " + id + " 100 100").c_str());

    // Counts the loud stretches of a pitch in what has been written so far.
    auto loud = [&](double hz) {
        int n = 0;
        for (const musictest::Stretch& s : musictest::Stretches(ReadFile(Audio()), 44100)) n += musictest::Loud(s, hz);
        return n;
    };
    ASSERT_TRUE(WaitFor(20s, [&] { return loud(440) >= 10; }, 200ms))
        << "the menu's track was not heard: " << ReadFile(dir_ / "out.txt");
    EXPECT_EQ(loud(1760), 0);
    std::system(X("xdotool key Return").c_str());
    ASSERT_TRUE(WaitFor(20s, [&] { return loud(1760) >= 10; }, 200ms))
        << "the map's track was not heard: " << ReadFile(dir_ / "out.txt");
    ASSERT_TRUE(SendClose(display_, std::stoul(id)));
    int status = -2;
    ASSERT_TRUE(WaitFor(10s, [&] { return velquor_->Exited(status); }));
    EXPECT_EQ(status, 0);

    // Menu, a fade to silence, then the map's track.
    const std::vector<musictest::Stretch> audio = musictest::Stretches(ReadFile(Audio()), 44100);
    size_t lastMenu = 0, firstMap = audio.size();
    for (size_t i = 0; i < audio.size(); ++i) {
        if (musictest::Loud(audio[i], 440) && firstMap == audio.size()) lastMenu = i;
        if (musictest::Loud(audio[i], 1760)) firstMap = std::min(firstMap, i);
    }
    ASSERT_LT(lastMenu, firstMap);
    double quietest = 1e9;
    for (size_t i = lastMenu; i <= firstMap; ++i) quietest = std::min(quietest, audio[i].rms);
    EXPECT_LT(quietest, 1000) << "the menu's track faded out before the map's began";

    const std::string out = ReadFile(dir_ / "out.txt");
    const std::string warning = "music.txt line 3: 'missing.ogg': no such file in the music folder";
    EXPECT_NE(out.find(warning), std::string::npos) << out;
    EXPECT_EQ(out.find(warning), out.rfind(warning)) << "reported once: " << out;
}

// Without a sound device, --music says so in one warning of velquor's, and libasound prints
// none of its own error lines. ALSA is chosen and given a configuration without a device, so
// that no machine has one for the test.
TEST_F(WindowTest, NoSoundDeviceGivesOneWarningAlone) {
    const fs::path music = dir_ / "music";
    fs::create_directories(music);
    musictest::WriteTone((music / "menu.wav").string(), 440);
    std::ofstream(music / "music.txt") << "menu = menu.wav\n";
    std::ofstream(dir_ / "asound.conf") << "# no devices\n";
    std::string error;
    ASSERT_TRUE(firststart::SetDeclined(StateFile(), dataRoot_, true, &error)) << error;
    std::map<std::string, std::string> env = Environment();
    env["SDL_AUDIODRIVER"] = "alsa";
    env["ALSA_CONFIG_PATH"] = (dir_ / "asound.conf").string();
    velquor_ = std::make_unique<Child>(
        std::vector<std::string>{binary_.string(), "--data", dataRoot_, "--music", music.string()}, env,
        dir_.string(), (dir_ / "out.txt").string());
    const std::string id = WindowId();
    ASSERT_FALSE(id.empty()) << "no window appeared: " << ReadFile(dir_ / "out.txt");
    const std::string warning = "velquor: music: no sound: ";
    ASSERT_TRUE(WaitFor(10s, [&] { return ReadFile(dir_ / "out.txt").find(warning) != std::string::npos; }))
        << ReadFile(dir_ / "out.txt");
    ASSERT_TRUE(SendClose(display_, std::stoul(id)));
    int status = -2;
    ASSERT_TRUE(WaitFor(10s, [&] { return velquor_->Exited(status); }));
    EXPECT_EQ(status, 0);
    const std::string out = ReadFile(dir_ / "out.txt");
    EXPECT_EQ(out.find("ALSA lib"), std::string::npos) << out;
    EXPECT_EQ(out.find(warning), out.rfind(warning)) << out;
}

// The enhanced mode's 800x600 screen in the window: the map fills the 4:3 window like any other
// mode, and F12 saves it at 800x600.
TEST_F(WindowTest, AVesaScreenIsShownAndSavedAtItsResolution) {
    const fs::path tool = fs::path(VELQUOR_BINARY_DIR) / "tools" / "velquor-data";
    if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not built";
    const fs::path root = dir_ / "root";
    ASSERT_EQ(std::system(("'" + tool.string() + "' demo '" + root.string() + "' >/dev/null").c_str()), 0);
    for (const char* f : {"LOGO.RAW", "LOGO.FNT"}) fs::copy_file(fs::path(dataRoot_) / "DATA" / f, root / "DATA" / f);

    StartVelquor({"--enhanced", "--vesa", "800x600"}, root.string());
    std::string id = WindowId();
    ASSERT_FALSE(id.empty()) << "no window appeared: " << ReadFile(dir_ / "out.txt");
    std::system(X("xdotool mousemove --window " + id + " 100 100").c_str());
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    size_t lit = 0;
    auto bright = [&] {
        if (!Screenshot(id, w, h, rgb) || w <= 0 || h <= 0) return false;
        lit = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) lit += (rgb[i] | rgb[i + 1] | rgb[i + 2]) > 24;
        return lit > static_cast<size_t>(w) * h / 3;
    };
    ASSERT_TRUE(WaitFor(15s, bright, 200ms)) << "the menu did not appear";
    std::this_thread::sleep_for(300ms);
    std::system(X("xdotool key Return").c_str());

    // F12 until a screenshot has the map's screen: 800x600.
    int sw = 0, sh = 0, saves = 0;
    bool saved = WaitFor(15s, [&] {
        std::system(X("xdotool key F12").c_str());
        const fs::path shot = dir_ / ("velquor-000" + std::to_string(++saves) + ".png");
        std::vector<uint8_t> pixels;
        std::string error;
        if (!WaitFor(3s, [&] { return hostpng::ReadRgb(shot.string(), sw, sh, pixels, &error); })) return false;
        return sw == 800 && sh == 600;
    }, 500ms);
    EXPECT_TRUE(saved) << "last screenshot " << sw << "x" << sh;
    EXPECT_LT(saves, 10);

    // In the window the map fills the 4:3 area like any other mode: 50 x 37 tiles of 16
    // pixels, all but thin borders above and below, in many colours.
    EXPECT_TRUE(WaitFor(10s, bright, 200ms)) << "lit pixels " << lit;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    ASSERT_TRUE(SendClose(display_, std::stoul(id)));
    int status = -2;
    EXPECT_TRUE(WaitFor(10s, [&] { return velquor_->Exited(status); }));
    EXPECT_EQ(status, 0);
}

// The pointer in the window (enhanced mode): a drag, the wheel, a click and a double-click,
// sent with xdotool to a 640 x 480 window showing a 320 x 200 map, leave the map as the same
// moves in a key script leave it headless (F12's picture against the headless capture). The
// map view waiting for the pointer sleeps as a key wait does; moving without a button wakes
// it for a moment and changes no picture.
TEST_F(WindowTest, ThePointerDoesWhatTheSameMovesDoHeadless) {
    std::ostringstream out, err;
    ASSERT_EQ(vdata::RunDemo(dir_ / "root", vdata::DemoMode::kReplace, out, err), 0) << err.str();
    const std::vector<std::string> open = {"--enhanced", "--open", "u4/britannia", "--goto", "Amberfold"};
    std::vector<std::string> options = open;
    options.insert(options.end(), {"--scale", "1", "--screenshot-dir", dir_.string()});
    StartVelquor(options, (dir_ / "root").string());
    std::string id = WindowId();
    ASSERT_FALSE(id.empty()) << "no window appeared: " << ReadFile(dir_ / "out.txt");
    int w = 0, h = 0;
    ASSERT_TRUE(WaitFor(20s, [&] { return SavedByF12(w, h) && w == 320; }, 300ms)) << "no map: " << w;
    std::this_thread::sleep_for(1500ms);  // the map's fade in is over

    // Window pixel (x, y) is picture pixel (x / 2, y * 200 / 480).
    auto move = [&](int x, int y) {
        std::system(X("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y)).c_str());
        std::this_thread::sleep_for(150ms);
    };
    auto x = [&](const std::string& what) {
        std::system(X("xdotool " + what).c_str());
        std::this_thread::sleep_for(150ms);
    };
    move(321, 241);  // 160, 100
    const long before = WakeUps(velquor_->Pid());
    std::this_thread::sleep_for(1500ms);
    EXPECT_LT(WakeUps(velquor_->Pid()) - before, 15) << "wake-ups in 1.5 s of waiting for the pointer";
    x("mousedown 1");
    move(289, 241);  // 144, 100: a drag of 16 pixels to the left
    x("mouseup 1");
    move(101, 121);  // 50, 50
    x("click 5");    // a notch towards the player: zoom out
    move(201, 301);  // 100, 125
    x("click 1");    // the selector there
    std::this_thread::sleep_for(700ms);
    move(441, 161);  // 220, 67
    x("click --repeat 2 --delay 60 1");  // zoom in there
    move(500, 400);  // no button: nothing changes
    std::this_thread::sleep_for(500ms);
    for (const auto& e : fs::directory_iterator(dir_)) {
        if (e.path().filename().string().rfind("velquor-", 0) == 0) fs::remove(e.path());
    }
    ASSERT_TRUE(SavedByF12(w, h));
    std::vector<uint8_t> window;
    std::string error;
    ASSERT_TRUE(hostpng::ReadRgb((dir_ / "velquor-0001.png").string(), w, h, window, &error)) << error;

    // The same moves headless.
    const std::string script =
        "@200 mouse:160,100 +10 press +10 mouse:144,100 +10 release +10 mouse:50,50 +10 wheel:-1 "
        "+10 mouse:100,125 +10 press +2 release +50 mouse:220,67 +10 press +2 release +3 press +2 release "
        "+10 mouse:250,166 +10";
    std::vector<std::string> argv = {binary_.string(), "--data", (dir_ / "root").string(), "--headless"};
    argv.insert(argv.end(), open.begin(), open.end());
    argv.insert(argv.end(), {"--keys", script, "--capture-last", "--out", (dir_ / "headless").string()});
    std::string command;
    for (const std::string& a : argv) command += "'" + a + "' ";
    EXPECT_EQ(std::system((command + ">/dev/null 2>&1").c_str()) >> 8, 3);
    fs::path shot;
    for (const auto& e : fs::directory_iterator(dir_ / "headless")) shot = e.path();
    std::vector<uint8_t> headless;
    int hw = 0, hh = 0;
    ASSERT_TRUE(hostpng::ReadRgb(shot.string(), hw, hh, headless, &error)) << error;
    ASSERT_EQ(hw, w);
    ASSERT_EQ(hh, h);
    EXPECT_TRUE(window == headless) << "the window's picture differs from the headless one";

    ASSERT_TRUE(SendClose(display_, std::stoul(id)));
    int status = -2;
    EXPECT_TRUE(WaitFor(10s, [&] { return velquor_->Exited(status); }));
}

}  // namespace
