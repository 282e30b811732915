// The modelled PC seen from outside the program: what hosts drive (reset, time, frames, keys,
// mouse, the data root) and what tests inspect (registers, planes, DAC, interrupt log,
// standard output). The program itself uses pc.h only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace pc {

// ---------------------------------------------------------------------------------------
// Adapter state. Plain registers as the card holds them; one home per register.
struct VgaState {
    uint8_t misc = 0;                  // miscellaneous output (write 0x3C2, read 0x3CC)
    uint8_t seqIndex = 0;
    uint8_t seq[8] = {};               // sequencer 0x3C4/0x3C5
    uint8_t gcIndex = 0;
    uint8_t gc[16] = {};               // graphics controller 0x3CE/0x3CF
    uint8_t crtcIndex = 0;
    uint8_t crtc[32] = {};             // CRT controller 0x3D4/0x3D5 (0x00-0x18 used)
    uint8_t attrIndex = 0;             // includes bit 5, palette address source
    bool attrFlipFlopData = false;     // false: next write to 0x3C0 is an index
    uint8_t attr[32] = {};             // attribute controller 0x00-0x14
    uint8_t dacWriteIndex = 0;
    uint8_t dacReadIndex = 0;
    uint8_t dacWritePhase = 0;         // 0..2: component of the next data write
    uint8_t dacReadPhase = 0;
    uint8_t dacPending[3] = {};        // components collected for the entry being written
    uint8_t dacState = 0;              // 0x3C7 read: 3 after a read-index write, 0 after a write-index write
    uint8_t dacMask = 0xFF;            // pixel mask 0x3C6
    uint8_t dac[256][3] = {};          // 6-bit components
    uint8_t latch[4] = {};
    uint8_t planes[4][65536] = {};
    // The card's extension for the VBE modes (pc/vga/extension.h): its registers at
    // 0x1CE/0x1CF and the linear memory its linear display shows.
    uint8_t extIndex = 0;
    uint8_t ext[2] = {};
    uint8_t linear[0x80000] = {};
};

VgaState& Vga();

// A full register set of a video mode, in register order: what a mode set writes.
struct ModeRegisters {
    uint8_t misc;
    uint8_t seq[5];
    uint8_t crtc[0x19];
    uint8_t gc[9];
    uint8_t attr[0x15];
};
// The video BIOS's register set of standard mode `mode` (0x03 or 0x13); nullptr for a mode
// it does not know.
const ModeRegisters* StandardModeRegisters(uint8_t mode);
// Writes a register set through the ports in the order the BIOS's mode set does (sequencer
// held in reset while the clock changes, CRTC protection lifted first, display on last),
// without the rest of a mode set: the DAC, display memory and the data area stay as they are.
void LoadModeRegisters(const ModeRegisters& m);

// ---------------------------------------------------------------------------------------
// The whole machine. Reset() gives a powered-on PC: memory cleared, the adapter in text
// mode 3 as the BIOS leaves it at boot, the clock at 0, an empty key buffer, empty logs.
void Reset();
// The same powered-on machine as Reset() gives, for programs that start it afresh thousands
// of times (the fuzz harnesses). The firmware's start-up, which makes most of Reset()'s cost,
// always leaves the same memory and adapter contents: the first call does a full Reset() and
// keeps those; later calls copy them back and reset the other parts as Reset() does.
void QuickReset();

// The video BIOS's VBE extension (interrupt 10h AH = 4Fh, docs/bios.md): present unless
// switched off, which makes the card a plain VGA as far as a program can tell (the VBE
// functions are not handled). Kept across Reset().
void SetVbeExtension(bool present);

// ---------------------------------------------------------------------------------------
// Modelled time.
uint64_t NowNs();                 // modelled time since reset, nanoseconds
void AdvanceNs(uint64_t ns);      // the program's own work between accesses, if a caller wants it
uint64_t FrameCount();            // vertical retrace starts since reset
bool InVerticalRetrace();
// Runs modelled time forward to the next vertical retrace start (used while the program is
// blocked on the keyboard).
void AdvanceToNextRetraceStart();
// Runs modelled time forward by `n` whole frames, to the n-th next retrace start, counting
// them as FrameCount() does but without telling the host: for a host that has nothing to do in
// those frames while the program waits for a key.
void SkipRetraces(uint64_t n);
struct Timing {
    double frameNs;               // one refresh
    double retraceNs;             // length of the vertical retrace
    double refreshHz;
    int totalLines, retraceStartLine, retraceLines;
};
Timing CurrentTiming();

// ---------------------------------------------------------------------------------------
// What a monitor shows. `rgb` is width x height x 3 bytes, row-major, 8 bits per component.
// Text modes come out at their dot resolution (720x400 for 9-dot 80x25/80x50, 640x400 for
// 8-dot cells), 256-colour modes at their pixel resolution (320x200, 320x240, and 640x480 or
// 800x600 in the VBE modes); every picture is meant to be shown at a 4:3 display aspect.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    bool operator==(const Picture&) const = default;
};
void Scanout(Picture& out);
Picture Scanout();
// Scanout draws text cells, and the window host's scaler scales, with 32-byte vector
// instructions where the processor has them (AVX2; the default); false keeps both to 16-byte
// ones, so tests can compare the two ways. WideVectors tells which is in force.
void UseWideVectors(bool allowed);
bool WideVectors();

// A part of a picture, in its pixels.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// Scanout that does only the work a change needs. It remembers what its last picture was
// made of (for text: each cell's character, attribute, cursor and blink state, the glyphs of
// both character maps and the 16 colours; for 256 colours, the linear display of the VBE
// modes included: each pixel's DAC index and the palette) and draws again only what differs.
//
// Update brings `picture` to what Scanout() gives now. `picture` must be the last picture
// this tracker updated, except inside the `stale` rectangles, which are drawn again whatever
// (so a host can keep several pictures: each one's stale part is what changed since it was
// last updated). A picture of the wrong size is drawn whole. `changed` receives the parts
// where the new picture differs from the last picture Update made (all of it when the size
// or the mode changed); at most 1024 rectangles, which may cover unchanged pixels too.
// Modes other than single-width text and 256 colours are scanned whole and compared by rows.
class ScanoutTracker {
public:
    ScanoutTracker();
    ~ScanoutTracker();
    ScanoutTracker(const ScanoutTracker&) = delete;
    ScanoutTracker& operator=(const ScanoutTracker&) = delete;
    void Update(Picture& picture, const std::vector<Rect>& stale, std::vector<Rect>& changed);
    // How often the last picture changes by itself, in frames: 8 with a cursor on screen, 16
    // with blinking characters, 0 when only the program can change it.
    int ChangePeriod() const;
    // The next Update draws and reports the whole picture.
    void Forget();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// ---------------------------------------------------------------------------------------
// Hosts. A host is told of every retrace start (the frame is ready for scanout) and of every
// file the program opens, and asked what to do when the program blocks on an empty key buffer.
class Host {
public:
    virtual ~Host() = default;
    // Called at every vertical retrace start, with the number of that retrace (1 for the first).
    virtual void OnRetraceStart(uint64_t frame) { (void)frame; }
    // Called when the program waits for a key and none is buffered, before modelled time is
    // advanced to the next retrace start. A host may push keys, or throw Exit to end the run.
    virtual void OnKeyWait() {}
    // Called in the same wait once a retrace has passed in it with the buffer still empty:
    // from now until a key arrives the program does nothing, so the picture stays as the last
    // OnRetraceStart saw it except for what follows the frame count (blinking, the cursor). A
    // host may sleep here; when it returns, the wait goes on with OnKeyWait as before.
    virtual void OnKeyIdle() {}
    // Called after the program has opened a file (PC_FOpen succeeded), with the DOS path and
    // mode it gave. What the program does next is not changed by it; it must not throw (the
    // file is open and the program holds it).
    virtual void OnFileOpened(const char* dosPath, const char* mode) {
        (void)dosPath;
        (void)mode;
    }
};
void SetHost(Host* host);  // nullptr: no host (tests); the model then only advances time
Host* CurrentHost();

// Thrown by a host (or the model) to end the program's run from wherever it is.
struct Exit {
    int status;
    std::string message;
};

// ---------------------------------------------------------------------------------------
// Keyboard: BIOS key buffer of 16-bit codes, scan code high byte, character code low byte.
// A full buffer drops the key (as the BIOS beeps and drops it).
void PushKey(uint16_t scanAndChar);
size_t KeysBuffered();
void ClearKeys();

// Mouse, fed by hosts: absolute position in driver coordinates and the button bits
// (bit 0 left, bit 1 right; a change is counted as a press or release where the pointer is
// then); motion counters accumulate the mickeys given; the wheel turns by `notches`
// (positive towards the user, as the driver reports it).
void MouseSetPosition(int x, int y);
void MouseSetButtons(uint16_t buttons);
void MouseMove(int dxMickeys, int dyMickeys);
void MouseWheel(int notches);

// ---------------------------------------------------------------------------------------
// Standard output: everything printed since reset, and whether it is echoed to the host's
// stdout (on by default).
const std::string& StdoutText();
void ClearStdoutText();
void SetStdoutEcho(bool echo);
// Standard output set aside for a host's own work between the program's steps (the page runs
// the importer, sample maps and export on this machine while the program waits in a retrace
// or a key wait): while one lives, what is printed reaches StdoutText() only, neither the
// modelled screen nor the host's stdout, and when it ends StdoutText() is again what it was.
class StdoutAside {
public:
    StdoutAside();
    ~StdoutAside();
    StdoutAside(const StdoutAside&) = delete;
    StdoutAside& operator=(const StdoutAside&) = delete;

private:
    std::string kept_;
};

// Files: the directory that relative DOS paths are resolved below.
void SetDataRoot(const std::string& dir);
const std::string& DataRoot();
// The host path a DOS path names: each component matched case-insensitively against what
// exists; components that do not exist are kept as written (with "\" turned into "/").
std::string ResolvePath(const char* dosPath);
// The same below another folder (empty: the current directory).
std::string ResolveBelow(const std::string& root, const char* dosPath);
// ResolveBelow for many paths below one folder: each folder's entries are read once, when a
// path first goes through it, and kept for the later paths. For a look at many files at once,
// while nothing is added, renamed or removed below the folder.
class BelowResolver {
public:
    explicit BelowResolver(std::string root);
    std::string Resolve(const char* dosPath);

private:
    std::string root_;
    std::map<std::string, std::vector<std::string>> listings_;  // folder -> the names in it
};
// The program's own files (DOS paths such as "DATA\\LOGO.RAW", compared without regard to
// case) and the folders that hold a copy of them, in the order they are searched when the
// data root has none. Like the data root, this is the host's setting and survives Reset.
void SetProgramFiles(const std::vector<std::string>& dosPaths, const std::vector<std::string>& fallbackRoots);
// The host path a file opened for reading comes from: ResolvePath, except that one of the
// program's own files that is not a regular file below the data root comes from the first
// fallback folder holding it. Files opened for writing always resolve below the data root.
std::string ResolveForReading(const char* dosPath);

// ---------------------------------------------------------------------------------------
// Interrupt log: every software interrupt issued, with its input registers and whether the
// model knows the service. Kept for the last 65536 interrupts.
struct IntRecord {
    uint8_t intno;
    PC_Regs in;
    PC_SRegs sregs;       // the program's own segment registers unless given explicitly
    bool explicitSregs;
    bool handled;         // false: the model does not implement this service; nothing changed
};
const std::vector<IntRecord>& IntLog();
void ClearIntLog();

// Port log (off by default): every port access in order, for tests of register sequences.
struct PortRecord {
    uint16_t port;
    uint16_t value;       // a 16-bit output is one record with both bytes
    bool write;
    bool word;            // a 16-bit output (low byte to port, high byte to port + 1)
};
void SetPortLogging(bool on);
const std::vector<PortRecord>& PortLog();
void ClearPortLog();

// Conventional memory as bytes (the window part is not storage).
uint8_t* Memory();

}  // namespace pc
