// The DOS-style interface of the modelled PC.
//
// This is everything the program above pc/ may use of the machine: port I/O, software
// interrupts with a register block, conventional memory (with the adapter's window at
// 0xA0000-0xBFFFF reached through the bus), the console keyboard, standard output and
// binary files below the data root. Nothing here includes a host library.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------------------
// Port I/O. Every access costs about one microsecond of modelled time (ISA bus).
void PC_OutB(uint16_t port, uint8_t value);
// 16-bit output: the low byte goes to port, the high byte to port + 1.
void PC_OutW(uint16_t port, uint16_t value);
uint8_t PC_InB(uint16_t port);
// Repeated port transfers ("rep outsb" / "rep insb"): n single-byte accesses.
void PC_OutsB(uint16_t port, const uint8_t* src, uint32_t n);
void PC_InsB(uint16_t port, uint8_t* dst, uint32_t n);

// ---------------------------------------------------------------------------------------
// Software interrupts. The register block holds the 32-bit general registers; the 8- and
// 16-bit names are reached with the helpers below. `cflag` is the carry flag on output.
struct PC_Regs {
    uint32_t eax, ebx, ecx, edx, esi, edi;
    uint32_t cflag;   // carry flag on output (0 or 1)
    uint32_t zflag;   // zero flag on output (0 or 1), as int 16h AH = 1 reports it
};

struct PC_SRegs {
    uint16_t es, cs, ss, ds, fs, gs;
};

inline uint8_t PC_Lo(uint32_t r) { return static_cast<uint8_t>(r & 0xFFu); }
inline uint8_t PC_Hi(uint32_t r) { return static_cast<uint8_t>((r >> 8) & 0xFFu); }
inline uint16_t PC_W(uint32_t r) { return static_cast<uint16_t>(r & 0xFFFFu); }
inline void PC_SetLo(uint32_t& r, uint8_t v) { r = (r & ~0xFFu) | v; }
inline void PC_SetHi(uint32_t& r, uint8_t v) { r = (r & ~0xFF00u) | (static_cast<uint32_t>(v) << 8); }
inline void PC_SetW(uint32_t& r, uint16_t v) { r = (r & ~0xFFFFu) | v; }

// Issues interrupt `intno` from protected mode. `in` and `out` may be the same block.
// Segment registers are the program's own (see PC_DataSelector).
void PC_Int386(uint8_t intno, const PC_Regs* in, PC_Regs* out);
// The same with explicit segment registers (read on entry, written back on return).
void PC_Int386x(uint8_t intno, const PC_Regs* in, PC_Regs* out, PC_SRegs* sregs);
// The program's flat data selector, as the extender gives it in DS and ES.
uint16_t PC_DataSelector();

// ---------------------------------------------------------------------------------------
// Memory. Linear addresses below 1 MiB are conventional memory; far above them lies the
// frame buffer aperture of the VBE modes, whose address the video BIOS gives (the mode
// information's physical base, which the DPMI host maps one to one). PC_Linear gives the
// host pointer for an address of either; the bytes behind 0xA0000-0xBFFFF and behind the
// aperture are not storage: the adapter decodes every access there, so such ranges must go
// through the bus calls below (the MEM module does this for its callers).
constexpr uint32_t PC_MEMORY_SIZE = 0x100000;
constexpr uint32_t PC_WINDOW_START = 0xA0000;
constexpr uint32_t PC_WINDOW_END = 0xC0000;  // one past the last window byte

void* PC_Linear(uint32_t linear);
// A 32-bit flat address for any pointer the program holds, as it would be passed in a
// register (ES:EDX and the like). Pointers into conventional memory and into the aperture
// give their linear address; other buffers are given a stable address above 1 MiB for as
// long as the model runs. PC_HostPointer turns such an address back; it returns nullptr for
// an address that names nothing or the aperture, or when fewer than `length` bytes are
// behind it.
uint32_t PC_Flat(const void* p);
void* PC_HostPointer(uint32_t flat, uint32_t length);

// True when the host range [p, p + n) lies in conventional memory and overlaps the window,
// or overlaps the aperture.
bool PC_TouchesWindow(const void* p, size_t n);
// Linear address of a pointer into conventional memory or the aperture (undefined for other
// pointers).
uint32_t PC_LinearOf(const void* p);

// Bus transfers on linear addresses, byte by byte in ascending order. Bytes below the window
// are RAM, bytes in the window go through the adapter's memory decode, bytes in the aperture
// reach the adapter's linear memory; a range that runs past 1 MiB is clipped (above it, to
// the aperture). Every byte that crosses the window costs about 0.1 microseconds, every byte
// through the aperture 25 nanoseconds.
void PC_BusWrite(uint32_t linear, const void* src, uint32_t n);
void PC_BusRead(uint32_t linear, void* dst, uint32_t n);
// Stores `count` elements of `width` bytes (1, 2 or 4), each `value` least significant byte
// first, in ascending order.
void PC_BusFill(uint32_t linear, uint32_t value, uint32_t width, uint32_t count);
void PC_BusWriteB(uint32_t linear, uint8_t value);
uint8_t PC_BusReadB(uint32_t linear);

// ---------------------------------------------------------------------------------------
// Console keyboard, reading the BIOS key buffer. PC_KbHit: nonzero when a key code is ready.
// PC_GetCh blocks until one is: an extended key (character code 0 or 0xE0) yields 0 and then
// its scan code on the next call.
int PC_KbHit();
int PC_GetCh();

// ---------------------------------------------------------------------------------------
// Standard output as DOS shows it: onto the modelled screen at the cursor (teletype), and
// copied to the host's standard output.
int PC_Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int PC_VPrintf(const char* fmt, va_list ap);

// ---------------------------------------------------------------------------------------
// Files. `dosPath` is a relative DOS path such as "DATA\\ULTIMA4\\WORLD.MAP": "\" becomes
// "/", each component is matched case-insensitively, below the data root (the current
// directory unless the host names another). An absolute host path is taken as it is.
// `mode` is an fopen mode; files are always binary. Only regular files are opened (as DOS
// knew no other kind on a disk): a folder, a FIFO, a device or a socket fails as a file that
// cannot be opened, without waiting for a writer or reader. Opened for reading, the program's
// own files that the data root lacks come from where the host keeps them (pc::SetProgramFiles).
FILE* PC_FOpen(const char* dosPath, const char* mode);
// The length in bytes of an open file, or -1 when it cannot be told.
long PC_FileLength(FILE* file);
// Rename and delete a file (DOS functions 56h and 41h), paths resolved as for PC_FOpen; an
// existing file at `to` is replaced. 0 on success.
int PC_Rename(const char* from, const char* to);
int PC_Remove(const char* dosPath);
// Nonzero when both paths name the same existing file (links and case variants included).
int PC_SameFile(const char* a, const char* b);

// A new file written safely, in the manner of DOS's "create new file" and "create unique file"
// (functions 5Bh and 5Ah): it is built in the folder of `dosPath` where no name reaches it,
// so an earlier file of that name stays untouched until PC_CommitNew gives the new one its
// name in one step. A file that is discarded, or whose commit fails, leaves no trace.
struct PC_NewFile;
enum {
    PC_NEW_OK = 0,
    PC_NEW_NOT_REGULAR = 1,  // the path names something other than a regular file (left as it is)
    PC_NEW_FAILED = 2,       // the file could not be made, or not given its name
    PC_NEW_WRITE_FAILED = 3, // (PC_CommitNew) its contents could not all be written
};
// Sets *file on success. An existing regular file (or a symbolic link, which is replaced
// itself) will be replaced; anything else at the path is refused.
int PC_CreateNew(const char* dosPath, PC_NewFile** file);
// The binary stream to write the new file through.
FILE* PC_NewFileStream(PC_NewFile* file);
// Writes out the stream and names the file. Releases `file` whatever the result.
int PC_CommitNew(PC_NewFile* file);
// Throws the new file away and releases `file`.
void PC_DiscardNew(PC_NewFile* file);
