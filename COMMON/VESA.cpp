// VESA BIOS extension wrappers (int 10h AH = 4Fh). Each fills a cleared register block with
// the registers its service reads; a block the BIOS fills is passed in ES:EDI as the
// program's data selector and the block's flat address, as for the palette blocks.
#include "COMMON/VESA.h"

#include <cstring>

#include "COMMON/MEM.h"
#include "pc/pc.h"

namespace {

constexpr uint8_t kVideo = 0x10;
constexpr uint32_t kFirstMegabyte = 0x100000;
constexpr uint32_t kListLimit = 256;

uint16_t CallWithBlock(uint16_t ax, uint16_t cx, void* block) {
    PC_Regs r{};
    PC_SRegs s{};
    PC_SetW(r.eax, ax);
    PC_SetW(r.ecx, cx);
    r.edi = PC_Flat(block);
    s.ds = PC_DataSelector();
    s.es = PC_DataSelector();
    PC_Int386x(kVideo, &r, &r, &s);
    return PC_W(r.eax);
}

}  // namespace

uint16_t VESA_GetControllerInfo(VESA_ControllerInfo* info) {
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->ubSignature, "VBE2", 4);
    return CallWithBlock(0x4F00, 0, info);
}

uint16_t VESA_GetModeInfo(uint16_t mode, VESA_ModeInfo* info) {
    std::memset(info, 0, sizeof *info);
    return CallWithBlock(0x4F01, mode, info);
}

uint16_t VESA_SetMode(uint16_t mode) {
    PC_Regs r{};
    PC_SetW(r.eax, 0x4F02);
    PC_SetW(r.ebx, mode);
    PC_Int386(kVideo, &r, &r);
    return PC_W(r.eax);
}

uint16_t VESA_GetMode(uint16_t* mode) {
    PC_Regs r{};
    PC_SetW(r.eax, 0x4F03);
    PC_Int386(kVideo, &r, &r);
    *mode = PC_W(r.ebx);
    return PC_W(r.eax);
}

bool VESA_ListHasMode(uint32_t modeList, uint16_t mode) {
    uint32_t at = VESA_FarToLinear(modeList);
    for (uint32_t i = 0; i < kListLimit && at + 2 <= kFirstMegabyte; ++i, at += 2) {
        uint8_t entry[2];
        MEM_MemCpy(entry, PC_Linear(at), 2);
        const uint16_t number = static_cast<uint16_t>(entry[0] | entry[1] << 8);
        if (number == 0xFFFF) return false;
        if (number == mode) return true;
    }
    return false;
}
