// Flat 32-bit addresses for the pointers the program passes in registers.
//
// Conventional memory keeps its linear address. Any other pointer gets a slot of its own:
// slot k (0..4094) covers flat addresses (k + 1) * 1 MiB up to the next MiB, its first byte
// being the pointer itself, so an address computed as PC_Flat(p) + offset reaches p + offset
// for offsets below 1 MiB. The model cannot know the size of a host buffer: that the bytes
// are there is the caller's contract, as it was for the original program. When all slots are
// taken, the oldest one is given to the next new pointer (an address handed out for the old
// pointer then names the new one).
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "pc/machine.h"
#include "pc/vga/core.h"

namespace pc {
namespace {

constexpr uint32_t kSlotBits = 20;
constexpr uint32_t kSlotSize = uint32_t{1} << kSlotBits;
constexpr size_t kSlots = (size_t{1} << (32 - kSlotBits)) - 1;  // slot 0 starts at 1 MiB

struct Registry {
    std::vector<const void*> slots;                 // pointer of each slot in use
    std::unordered_map<const void*, uint32_t> byPointer;
    size_t next = 0;                                // slot to reuse once all are taken
};

Registry g_flat;

uint32_t SlotBase(size_t slot) { return static_cast<uint32_t>((slot + 1) << kSlotBits); }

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
    const size_t slot = (flat >> pc::kSlotBits) - 1;
    const uint32_t within = flat & (pc::kSlotSize - 1);
    const pc::Registry& r = pc::g_flat;
    if (slot >= r.slots.size()) return nullptr;
    if (uint64_t{within} + length > pc::kSlotSize) return nullptr;
    // The registry stores const pointers; the program handed over a writable buffer if it
    // expects the service to write.
    return static_cast<uint8_t*>(const_cast<void*>(r.slots[slot])) + within;
}
