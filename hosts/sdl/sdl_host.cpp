#include "hosts/sdl/sdl_host.h"

#include <SDL.h>

#include <memory>
#include <mutex>
#include <string>

#include "hosts/sdl/events.h"
#include "hosts/sdl/first_start_page.h"
#include "hosts/sdl/program_thread.h"
#include "hosts/sdl/shared.h"
#include "hosts/sdl/stats.h"
#include "hosts/sdl/window.h"
#include "pc/machine.h"

namespace sdlhost {

namespace {

// The host's own events: a picture changed, the program ended, the program printed an error.
bool RegisterEvents(Shared& shared) {
    shared.frameEvent = SDL_RegisterEvents(3);
    if (shared.frameEvent == static_cast<uint32_t>(-1)) return false;
    shared.endEvent = shared.frameEvent + 1;
    shared.noticeEvent = shared.frameEvent + 2;
    return true;
}

// The first start's page (first_start_page.h), in the window before the program starts;
// false when the window was closed on it. Keys typed on it do not reach the program.
bool FirstStartPage(const firststart::Offer& offer, Window& window) {
    if (!offer.offer) return true;
    std::mutex pictureMutex;
    pc::Picture shown;
    PageWindow page;
    page.show = [&](const pc::Picture& picture) {
        std::unique_lock<std::mutex> lock(pictureMutex);
        shown = picture;
        window.Show(&shown, {pc::Rect{0, 0, shown.width, shown.height}}, lock);
    };
    page.toPicture = [&](int x, int y, int& px, int& py) { return window.ToPicture(shown, x, y, px, py); };
    const bool answered = OfferFirstStart(offer, page);
    window.ForgetPicture();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    return answered;
}

// The program's run in the open window: the machine reset and given its data root, the music,
// the program on its thread and the window's events until the run is over.
void RunInWindow(const Options& options, Shared& shared, Window& window, const std::function<void()>& program,
                 Result& result) {
    SDL_StartTextInput();
    pc::Reset();
    pc::SetDataRoot(options.dataRoot.empty() ? std::string(".") : options.dataRoot);
    pc::SetStdoutEcho(true);
    std::unique_ptr<music::Player> music;
    if (!options.musicDir.empty()) music = music::Player::Open(options.musicDir, options.musicCatalogue);
    ProgramThread worker(shared, options.stats, music.get(), options.mapAdvice, program);
    RunEvents(options, shared, window, result);
    worker.Join();
    if (result.windowClosed) {
        result.status = 0;
        result.message = "window closed";
    }
    SDL_StopTextInput();
    if (options.stats) {
        std::lock_guard<std::mutex> lock(shared.mutex);
        Report(shared, "at the end");
    }
}

}  // namespace

Result Run(const Options& options, const std::function<void()>& program) {
    Result result;
    const Clock::time_point start = Clock::now();
    if (!StartVideo(result.message)) {
        result.status = 1;
        result.noWindow = true;
        return result;
    }
    Shared shared;
    shared.start = start;
    shared.stats.since = start;
    if (!RegisterEvents(shared)) {
        result.status = 1;
        result.message = "cannot register window events";
        SDL_Quit();
        return result;
    }
    if (options.stats) WatchReportSignal(true);
    {
        Window window;
        std::string error;
        if (!window.Open(options, error)) {
            result.status = 1;
            result.noWindow = true;
            result.message = error;
        } else if (!FirstStartPage(options.firstStart, window)) {
            result.windowClosed = true;
            result.message = "window closed";
        } else {
            RunInWindow(options, shared, window, program, result);
        }
    }
    if (options.stats) WatchReportSignal(false);
    SDL_Quit();
    return result;
}

}  // namespace sdlhost
