// The window host's program thread: the program runs on the modelled PC on a thread of its
// own, with a host that, at every retrace start, paces modelled time to real time (pacing.h),
// puts the keys typed until then into the BIOS key buffer, passes on the error messages the
// program carries on after, and brings the shared picture up to date, handing its changed
// rectangles to the window thread (shared.h). The run's end goes into Shared.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "hosts/sdl/music.h"
#include "hosts/sdl/shared.h"

namespace sdlhost {

class ClockHost;

class ProgramThread {
public:
    // Makes the host the machine's and starts `program` on the thread. `music` may be null;
    // `mapAdvice` follows an error message about a map's file in the title bar.
    ProgramThread(Shared& shared, bool stats, music::Player* music, std::string mapAdvice,
                  const std::function<void()>& program);
    ~ProgramThread();

    // Waits for the program's end; the machine then has no host.
    void Join();

private:
    std::unique_ptr<ClockHost> host_;
    std::thread thread_;
};

}  // namespace sdlhost
