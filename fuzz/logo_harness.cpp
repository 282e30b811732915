// The menu's files, LOGO.RAW and LOGO.FNT: the program runs from its start (the picture
// turned into text cells, the start screen faded out, the menu's mode and font set up)
// through its first menu frames, where the picture drifts behind the text, and is then cut
// short at a fixed retrace the way a host ends a run. What the program held is given back as
// the hosts do after a run that was cut short.
#include <string>

#include "COMMON/COLORS_test.h"
#include "fuzz/harness.h"
#include "fuzz/harness_util.h"
#include "pc/machine.h"
#include "viewer/alloc.h"
#include "viewer/viewer.h"

namespace vfuzz {

namespace {

// The start screen's fade takes 63 retraces; the menu then has about 30 frames, enough for
// a picture a little larger than the screen to reach its far edges and turn.
constexpr uint64_t kLastFrame = 96;
constexpr int kCutShort = 90;

class FrameLimit : public pc::Host {
public:
    void OnRetraceStart(uint64_t frame) override {
        if (frame >= kLastFrame) throw pc::Exit{kCutShort, "frame limit"};
    }
    void OnKeyWait() override { throw pc::Exit{kCutShort, "waits for a key"}; }
};

}  // namespace

Reach FuzzLogo(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    const std::vector<uint8_t> picture = in.Take(in.Number24());
    const std::vector<uint8_t> font = in.Rest();
    WriteScratch("DATA\\LOGO.RAW", picture);
    WriteScratch("DATA\\LOGO.FNT", font);

    pc::SetStdoutEcho(false);
    pc::QuickReset();
    pc::SetDataRoot(ScratchRoot());
    ViewerAllocReset();
    COLORS_TestReset();

    FrameLimit host;
    pc::SetHost(&host);
    bool cut = false;
    try {
        Introduction();
    } catch (const pc::Exit& e) {
        if (e.status != kCutShort) Broken("the program ended with status " + std::to_string(e.status) + ": " + e.message);
        cut = true;
    }
    pc::SetHost(nullptr);
    if (!cut && ViewerLiveBlocks() != 0) {
        Broken("the program ended holding " + std::to_string(ViewerLiveBlocks()) + " blocks");
    }
    ViewerReleaseAll();
    COLORS_TestReset();
    // Without a picture the program ends at once with its message; with one it is still in
    // the menu when the frame limit comes.
    return cut ? Reach::Through : Reach::Refused;
}

}  // namespace vfuzz
