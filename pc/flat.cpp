// Flat 32-bit addresses for the pointers the program passes in registers.
//
// Conventional memory keeps its linear address, and so does the frame buffer aperture (its
// host bytes stand for addresses from 0xE0000000, pc/vga/extension.h). Any other pointer
// gets a slot of its own: a slot covers one MiB of flat addresses, its first byte being the
// pointer itself, so an address computed as PC_Flat(p) + offset reaches p + offset for
// offsets below 1 MiB. The slots are the MiBs from 1 MiB to the top of the 32-bit space but
// the aperture's: 4094 of them. The model cannot know the size of a host buffer: that the bytes
// are there is the caller's contract, as it was for the original program. When all slots are
// taken, the oldest one is given to the next new pointer (an address handed out for the old
// pointer then names the new one).
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "pc/machine.h"
#include "pc/vga/core.h"
#include "pc/vga/extension.h"

namespace pc {
namespace {

constexpr uint32_t kSlotBits = 20;
constexpr uint32_t kSlotSize = uint32_t{1} << kSlotBits;
// The MiB of flat addresses that the aperture takes; no slot is given it.
constexpr uint32_t kApertureUnit = vga::kApertureBase >> kSlotBits;
static_assert(vga::kLinearMemoryBytes <= kSlotSize, "the aperture lies within one MiB");
constexpr size_t kSlots = (size_t{1} << (32 - kSlotBits)) - 2;  // slot 0 starts at 1 MiB

struct Registry {
    std::vector<const void*> slots;                 // pointer of each slot in use
    std::unordered_map<const void*, uint32_t> byPointer;
    size_t next = 0;                                // slot to reuse once all are taken
};

Registry g_flat;

// Slot k is the (k + 1)-th MiB, or the (k + 2)-th from the aperture's MiB on.
uint32_t SlotBase(size_t slot) {
    const size_t unit = slot + 1 < kApertureUnit ? slot + 1 : slot + 2;
    return static_cast<uint32_t>(unit << kSlotBits);
}

bool InAperture(const void* p, uint32_t& flat) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t base = reinterpret_cast<uintptr_t>(core::ApertureHost());
    if (at < base || at - base >= vga::kLinearMemoryBytes) return false;
    flat = static_cast<uint32_t>(vga::kApertureBase + (at - base));
    return true;
}

}  // namespace

namespace core {
void ResetFlat() { g_flat = Registry{}; }
}  // namespace core

}  // namespace pc

uint32_t PC_Flat(const void* p) {
    if (p == nullptr) return 0;
    const uintptr_t base = reinterpret_cast<uintptr_t>(pc::Memory());
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (at >= base && at - base < PC_MEMORY_SIZE) return static_cast<uint32_t>(at - base);
    uint32_t aperture = 0;
    if (pc::InAperture(p, aperture)) return aperture;

    pc::Registry& r = pc::g_flat;
    if (auto it = r.byPointer.find(p); it != r.byPointer.end()) return pc::SlotBase(it->second);
    size_t slot;
    if (r.slots.size() < pc::kSlots) {
        slot = r.slots.size();
        r.slots.push_back(p);
    } else {
        slot = r.next;
        r.next = (r.next + 1) % pc::kSlots;
        r.byPointer.erase(r.slots[slot]);
        r.slots[slot] = p;
    }
    r.byPointer[p] = static_cast<uint32_t>(slot);
    return pc::SlotBase(slot);
}

void* PC_HostPointer(uint32_t flat, uint32_t length) {
    if (flat < PC_MEMORY_SIZE) {
        if (uint64_t{flat} + length > PC_MEMORY_SIZE) return nullptr;
        return pc::Memory() + flat;
    }
    // The frame buffer is no table.
    const uint32_t unit = flat >> pc::kSlotBits;
    if (unit == pc::kApertureUnit) return nullptr;
    const size_t slot = unit < pc::kApertureUnit ? unit - 1 : unit - 2;
    const uint32_t within = flat & (pc::kSlotSize - 1);
    const pc::Registry& r = pc::g_flat;
    if (slot >= r.slots.size()) return nullptr;
    if (uint64_t{within} + length > pc::kSlotSize) return nullptr;
    // The registry stores const pointers; the program handed over a writable buffer if it
    // expects the service to write.
    return static_cast<uint8_t*>(const_cast<void*>(r.slots[slot])) + within;
}
