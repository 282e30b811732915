// The BIOS key buffer (15 codes, scan code high byte, character low byte), the console's
// key calls on top of it, and the int 16h services.
//
// A program that waits on an empty buffer lets modelled time run: the host is asked for
// keys (it may end the run by throwing Exit), then time advances to the next retrace start.
// Without a host nothing can ever arrive, so the wait ends the run after one frame.
#include <cstddef>
#include <deque>

#include "pc/machine.h"
#include "pc/services.h"
#include "pc/vga/core.h"

namespace pc {
namespace {

constexpr size_t kBufferKeys = 15;

std::deque<uint16_t> g_keys;
int g_pendingScan = -1;   // second half of an extended key read with PC_GetCh

// Input the host delivered (keys, the mouse), counted; and, at the end of the last time slice
// given up, the retrace it ended at and the count then.
uint64_t g_inputSerial = 0;
uint64_t g_idleFrame = ~0ull;
uint64_t g_idleSerial = 0;

bool IsExtended(uint16_t code) {
    const uint8_t ch = code & 0xFF;
    return ch == 0x00 || ch == 0xE0;
}

// Blocks until the buffer holds a key.
void WaitForKey() {
    bool retracePassed = false;
    while (g_keys.empty()) {
        Host* host = CurrentHost();
        if (host != nullptr) {
            host->OnKeyWait();
            if (retracePassed && g_keys.empty()) host->OnKeyIdle();
        }
        retracePassed = true;
        // Keys pushed by the host now, or at the retrace start, are there after this frame.
        AdvanceToNextRetraceStart();
        if (host == nullptr && g_keys.empty()) {
            throw Exit{3, "the program waits for a key and no host can deliver one"};
        }
    }
}

// The standard (not enhanced) services hand 0xE0-prefixed keys over as 0x00-prefixed.
uint16_t Standard(uint16_t code) {
    return ((code & 0xFF) == 0xE0 && (code >> 8) != 0) ? static_cast<uint16_t>(code & 0xFF00) : code;
}

}  // namespace

void PushKey(uint16_t scanAndChar) {
    if (g_keys.size() < kBufferKeys) g_keys.push_back(scanAndChar);
    NoteInput();
}

void NoteInput() { ++g_inputSerial; }

// A program that polls the keyboard and the mouse gives up its slice when it has nothing to
// do. Such a call right after the last one (no retrace between, nothing delivered since the
// last one began) means the program sits idle, as in a key wait once a retrace has passed: the
// host may sleep until input comes. Input that arrives at the retrace a call runs to counts as
// new for the next call, so what the program draws in answer (without waiting for a retrace)
// reaches the screen at the next retrace before the host sleeps.
void ReleaseTimeSlice() {
    Host* host = CurrentHost();
    const bool quiet = FrameCount() == g_idleFrame && g_inputSerial == g_idleSerial;
    if (host != nullptr) {
        const uint64_t before = g_inputSerial;
        host->OnKeyWait();
        if (quiet && g_keys.empty() && g_pendingScan < 0 && g_inputSerial == before) host->OnKeyIdle();
    }
    const uint64_t serialBefore = g_inputSerial;
    AdvanceToNextRetraceStart();
    if (host == nullptr && quiet && g_keys.empty()) {
        throw Exit{3, "the program waits for input and no host can deliver any"};
    }
    g_idleFrame = FrameCount();
    g_idleSerial = serialBefore;
}

size_t KeysBuffered() { return g_keys.size(); }

void ClearKeys() {
    g_keys.clear();
    g_pendingScan = -1;
    g_idleFrame = ~0ull;
}

namespace core {
void ResetKeyboard() { ClearKeys(); }
}  // namespace core

bool Keyboard16(PC_Regs& r, PC_SRegs&) {
    const uint8_t ah = PC_Hi(r.eax);
    switch (ah) {
        case 0x00:
        case 0x10: {
            WaitForKey();
            const uint16_t code = g_keys.front();
            g_keys.pop_front();
            PC_SetW(r.eax, ah == 0x00 ? Standard(code) : code);
            return true;
        }
        case 0x01:
        case 0x11:
            core::AdvancePs(core::kKbHitNs * 1000);
            if (g_keys.empty()) {
                r.zflag = 1;
            } else {
                r.zflag = 0;
                PC_SetW(r.eax, ah == 0x01 ? Standard(g_keys.front()) : g_keys.front());
            }
            return true;
        case 0x02:
            PC_SetLo(r.eax, 0);  // no shift key held
            return true;
        case 0x05: {
            const bool room = g_keys.size() < kBufferKeys;
            if (room) g_keys.push_back(static_cast<uint16_t>(PC_W(r.ecx)));
            PC_SetLo(r.eax, room ? 0 : 1);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace pc

int PC_KbHit() {
    pc::core::NoteActivity();
    pc::core::AdvancePs(pc::core::kKbHitNs * 1000);
    return (pc::g_pendingScan >= 0 || !pc::g_keys.empty()) ? 1 : 0;
}

int PC_GetCh() {
    pc::core::NoteActivity();
    if (pc::g_pendingScan >= 0) {
        const int scan = pc::g_pendingScan;
        pc::g_pendingScan = -1;
        return scan;
    }
    pc::WaitForKey();
    const uint16_t code = pc::g_keys.front();
    pc::g_keys.pop_front();
    if (pc::IsExtended(code)) {
        pc::g_pendingScan = code >> 8;
        return 0;
    }
    return code & 0xFF;
}
