// The DPMI host (interrupt 31h).
//
//   AX = 0x0100  allocate BX paragraphs of conventional memory: AX = real-mode segment,
//                DX = a selector for the block. Failure: carry, AX = 0x0008 (not enough
//                memory) and BX = the largest free block in paragraphs, or AX = 0x8011
//                when no selector is left.
//   AX = 0x0101  free the block of selector DX. Unknown selector: carry, AX = 0x0009.
//   AX = 0x0204  CX:EDX = protected-mode vector BL
//   AX = 0x0205  protected-mode vector BL := CX:EDX (kept in a table; the model does not
//                call handlers)
//   AX = 0x0300  simulate real-mode interrupt BL with the 50-byte register structure at
//                ES:EDI (a flat address); the structure's registers are the real-mode
//                registers on entry and hold the results afterwards. Interrupt 10h goes to
//                the video BIOS with the structure's ES:BP and ES:DX, 16h to the keyboard,
//                33h to the mouse driver. An interrupt or service the model does not know
//                returns false with the structure untouched. A structure that cannot be
//                reached: carry, AX = 0x8021 (invalid value).
//   AX = 0x0800  physical address mapping: BX:CX = the linear address of the SI:DI bytes of
//                device memory at physical address BX:CX. The machine's one range of device
//                memory above 1 MiB is the frame buffer aperture, mapped one to one; a range
//                not inside it (any range below 1 MiB, a size of 0 included): carry,
//                AX = 0x8021.
//
// Interrupt 2Fh AX = 0x1680 (the multiplex interrupt, which DPMI hosts answer as well): the
// program gives up the rest of its time slice; AL = 0 (supported). The model runs on to the
// next retrace start and may let the host idle there (ReleaseTimeSlice, pc/keyboard.cpp).
//
// DOS memory is handed out first fit from segment 0x1000 up to the end of conventional
// memory at segment 0xA000, in whole paragraphs with no header between blocks. A request of
// 0 paragraphs succeeds with an empty block (it occupies nothing but still has a selector).
#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/bios/firmware.h"
#include "pc/machine.h"
#include "pc/services.h"
#include "pc/vga/extension.h"

namespace pc {
namespace {

constexpr uint16_t kFirstSegment = 0x1000;
constexpr uint16_t kEndSegment = 0xA000;
constexpr size_t kMaxBlocks = 256;
// Block selectors: local descriptor table entries with privilege 3, from index 0x40 on.
constexpr uint16_t kFirstBlockSelector = 0x0207;
constexpr uint16_t kHostCodeSelector = 0x0008;

constexpr uint16_t kErrorNoMemory = 0x0008;
constexpr uint16_t kErrorBadBlock = 0x0009;
constexpr uint16_t kErrorNoDescriptor = 0x8011;
constexpr uint16_t kErrorInvalidValue = 0x8021;

struct Block {
    uint16_t selector;
    uint32_t segment;
    uint32_t paragraphs;
};

struct Vector {
    uint16_t selector;
    uint32_t offset;
};

// The register structure of service 0x0300, in its standard layout.
#pragma pack(push, 1)
struct RealModeRegisters {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#pragma pack(pop)
static_assert(sizeof(RealModeRegisters) == 50, "the real-mode call structure is 50 bytes");

struct DpmiState {
    std::vector<Block> blocks;  // sorted by segment
    Vector vectors[256];
};

DpmiState g_dpmi;

void Fail(PC_Regs& r, uint16_t code) {
    PC_SetW(r.eax, code);
    r.cflag = 1;
}

// The largest run of free paragraphs, and the first free run of at least `wanted`.
uint32_t LargestFree() {
    uint32_t largest = 0, at = kFirstSegment;
    for (const Block& b : g_dpmi.blocks) {
        largest = std::max(largest, b.segment - at);
        at = std::max(at, b.segment + b.paragraphs);
    }
    return std::max(largest, kEndSegment - at);
}

bool FindFree(uint32_t wanted, uint32_t& segment, size_t& insertAt) {
    uint32_t at = kFirstSegment;
    for (size_t i = 0; i < g_dpmi.blocks.size(); ++i) {
        const Block& b = g_dpmi.blocks[i];
        if (b.segment - at >= wanted) {
            segment = at;
            insertAt = i;
            return true;
        }
        at = std::max(at, b.segment + b.paragraphs);
    }
    if (kEndSegment - at < wanted) return false;
    segment = at;
    insertAt = g_dpmi.blocks.size();
    return true;
}

bool SelectorInUse(uint16_t selector) {
    return std::any_of(g_dpmi.blocks.begin(), g_dpmi.blocks.end(), [&](const Block& b) { return b.selector == selector; });
}

void Allocate(PC_Regs& r) {
    const uint32_t wanted = PC_W(r.ebx);
    if (g_dpmi.blocks.size() >= kMaxBlocks) return Fail(r, kErrorNoDescriptor);
    uint32_t segment = 0;
    size_t insertAt = 0;
    if (!FindFree(wanted, segment, insertAt)) {
        Fail(r, kErrorNoMemory);
        PC_SetW(r.ebx, static_cast<uint16_t>(LargestFree()));
        return;
    }
    uint16_t selector = kFirstBlockSelector;
    while (SelectorInUse(selector)) selector = static_cast<uint16_t>(selector + 8);
    g_dpmi.blocks.insert(g_dpmi.blocks.begin() + static_cast<std::ptrdiff_t>(insertAt), {selector, segment, wanted});
    PC_SetW(r.eax, static_cast<uint16_t>(segment));
    PC_SetW(r.edx, selector);
    r.cflag = 0;
}

void Free(PC_Regs& r) {
    const uint16_t selector = PC_W(r.edx);
    const auto it = std::find_if(g_dpmi.blocks.begin(), g_dpmi.blocks.end(),
                                 [&](const Block& b) { return b.selector == selector; });
    if (it == g_dpmi.blocks.end()) return Fail(r, kErrorBadBlock);
    g_dpmi.blocks.erase(it);
    r.cflag = 0;
}

// Runs real-mode interrupt `intno` on the structure's registers; false when the model has
// no such service.
bool RealModeInterrupt(uint8_t intno, RealModeRegisters& rm) {
    PC_Regs r{rm.eax, rm.ebx, rm.ecx, rm.edx, rm.esi, rm.edi, rm.flags & 1u, (rm.flags >> 6) & 1u};
    PC_SRegs s{rm.es, rm.cs, rm.ss, rm.ds, rm.fs, rm.gs};
    bool handled = false;
    switch (intno) {
        case 0x10: {
            bios::VideoCall call{r, true, rm.es, rm.ebp};
            handled = bios::Video(call);
            rm.es = call.es;
            rm.ebp = call.ebp;
            break;
        }
        case 0x16: handled = Keyboard16(r, s); break;
        case 0x33: handled = Mouse33(r, s); break;
        default: break;
    }
    if (!handled) return false;
    rm.eax = r.eax;
    rm.ebx = r.ebx;
    rm.ecx = r.ecx;
    rm.edx = r.edx;
    rm.esi = r.esi;
    rm.edi = r.edi;
    rm.flags = static_cast<uint16_t>((rm.flags & ~0x41u) | (r.cflag & 1u) | ((r.zflag & 1u) << 6));
    return true;
}

void MapPhysical(PC_Regs& r) {
    const uint64_t physical = uint64_t{PC_W(r.ebx)} << 16 | PC_W(r.ecx);
    const uint64_t size = uint64_t{PC_W(r.esi)} << 16 | PC_W(r.edi);
    const uint64_t base = vga::kApertureBase;
    if (size == 0 || physical < base || physical + size > base + vga::kLinearMemoryBytes) {
        return Fail(r, kErrorInvalidValue);
    }
    // One to one: BX:CX stays as it came.
    r.cflag = 0;
}

bool SimulateRealModeInterrupt(PC_Regs& r) {
    uint8_t* at = bios::FlatTable(r.edi, sizeof(RealModeRegisters));
    if (at == nullptr) {
        Fail(r, kErrorInvalidValue);
        return true;
    }
    RealModeRegisters rm;
    std::memcpy(&rm, at, sizeof rm);
    if (!RealModeInterrupt(PC_Lo(r.ebx), rm)) return false;
    std::memcpy(at, &rm, sizeof rm);
    r.cflag = 0;
    return true;
}

}  // namespace

void ResetDpmiHost() {
    g_dpmi.blocks.clear();
    for (uint32_t i = 0; i < 256; ++i) g_dpmi.vectors[i] = {kHostCodeSelector, 0x1000 + 16 * i};
}

bool Dpmi31(PC_Regs& r, PC_SRegs&) {
    switch (PC_W(r.eax)) {
        case 0x0100: Allocate(r); return true;
        case 0x0101: Free(r); return true;
        case 0x0204: {
            const Vector& v = g_dpmi.vectors[PC_Lo(r.ebx)];
            PC_SetW(r.ecx, v.selector);
            r.edx = v.offset;
            r.cflag = 0;
            return true;
        }
        case 0x0205:
            g_dpmi.vectors[PC_Lo(r.ebx)] = {PC_W(r.ecx), r.edx};
            r.cflag = 0;
            return true;
        case 0x0300: return SimulateRealModeInterrupt(r);
        case 0x0800: MapPhysical(r); return true;
        default: return false;
    }
}

bool Multiplex2F(PC_Regs& r, PC_SRegs&) {
    if (PC_W(r.eax) != 0x1680) return false;
    ReleaseTimeSlice();
    PC_SetLo(r.eax, 0);
    return true;
}

}  // namespace pc
