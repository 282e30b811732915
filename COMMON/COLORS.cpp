// Palette fades between black and a palette, the text-colour-to-DAC table, colour ramps.
//
// Every fade has 63 steps. A step moves each component of a working palette at most one unit
// toward its end value by an accumulator, in whole numbers: the accumulator gains the
// component's amount and, once it reaches 63, gives 63 back and the component moves one unit.
// After step k a rising component is floor(k x amount / 63), a sinking one amount minus that;
// after step 63 every accumulator is back at 0 and the working palette is the end palette.
//
// Work tables: 256 records of six bytes (accumulator red, green, blue, amount red, green,
// blue), obtained from the heap when a fade starts and released after its last step.
// When none can be obtained the fades still end with their end palette in the DAC:
//  - a blocking fade runs its steps from a table on its own stack, so it fades as usual;
//  - a stepwise fade has to keep its table between calls and so cannot borrow the stack; it
//    keeps its rhythm without a ramp instead: each of its first 62 calls writes the palette it
//    started from (black for a fade up), and the 63rd writes the end palette.
#include "COMMON/COLORS.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "COMMON/COLORS_test.h"
#include "COMMON/MEM.h"
#include "COMMON/VGA.h"

const uint8_t COLORS_ubTxtColorRegs[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

namespace {

constexpr uint8_t kSteps = 63;
constexpr uint32_t kEntries = 256;
constexpr uint32_t kPaletteBytes = 768;
constexpr uint32_t kRecordBytes = 6;
constexpr uint32_t kTableBytes = kEntries * kRecordBytes;  // 1536

bool gRefuseWorkTables = false;
int gWorkTablesHeld = 0;

// The one place work tables come from.
uint8_t* ObtainWorkTable() {
    if (gRefuseWorkTables) return nullptr;
    uint8_t* table = static_cast<uint8_t*>(std::malloc(kTableBytes));
    if (table != nullptr) ++gWorkTablesHeld;
    return table;
}

void ReleaseWorkTable(uint8_t* table) {
    if (table == nullptr) return;
    std::free(table);
    --gWorkTablesHeld;
}

// Accumulators 0, amounts the components of `amounts`.
void FillWorkTable(uint8_t* table, const uint8_t* amounts) {
    for (uint32_t entry = 0; entry < kEntries; ++entry) {
        table[0] = 0;
        table[1] = 0;
        table[2] = 0;
        table[3] = amounts[0];
        table[4] = amounts[1];
        table[5] = amounts[2];
        table += kRecordBytes;
        amounts += 3;
    }
}

// One step over entries 0..255, red, green, blue within each.
void ApplyStep(uint8_t* table, uint8_t* working, bool up) {
    for (uint32_t entry = 0; entry < kEntries; ++entry) {
        for (uint32_t c = 0; c < 3; ++c) {
            uint8_t& accumulator = table[c];
            accumulator = static_cast<uint8_t>(accumulator + table[3 + c]);
            if (accumulator >= kSteps) {
                accumulator = static_cast<uint8_t>(accumulator - kSteps);
                working[c] = static_cast<uint8_t>(up ? working[c] + 1 : working[c] - 1);
            }
        }
        table += kRecordBytes;
        working += 3;
    }
}

// A blocking fade: 63 steps from `working`, each followed by `frames` retrace waits and the
// palette write.
void RunBlockingFade(uint8_t frames, uint8_t* working, const uint8_t* amounts, bool up) {
    // The table goes back however the fade ends: a host may end the run inside a retrace wait.
    struct HeldTable {
        uint8_t* p;
        ~HeldTable() { ReleaseWorkTable(p); }
    };
    uint8_t reserve[kTableBytes];
    const HeldTable heapTable{ObtainWorkTable()};
    uint8_t* table = heapTable.p != nullptr ? heapTable.p : reserve;
    FillWorkTable(table, amounts);
    for (uint8_t step = 0; step < kSteps; ++step) {
        ApplyStep(table, working, up);
        for (uint8_t wait = 0; wait < frames; ++wait) VGA_WaitRealVRT();
        VGA_SetPalette(0, 255, working);
    }
}

// State of one stepwise fade, kept between calls.
struct StepwiseFade {
    uint8_t ubStep;                    // 0: idle; otherwise steps already made (1..62)
    uint8_t* pTable;                   // the fade's work table; nullptr when none was obtained
    uint8_t ubWorking[kPaletteBytes];  // working palette; without a table see the file comment
};

StepwiseFade gFadeUp{};
StepwiseFade gFadeDown{};

const uint8_t kBlack[kPaletteBytes] = {};

// Counts the step just made; at the 63rd the fade is over and its table goes back.
int FinishStep(StepwiseFade& fade) {
    ++fade.ubStep;
    if (fade.ubStep < kSteps) return 1;
    fade.ubStep = 0;
    ReleaseWorkTable(fade.pTable);
    fade.pTable = nullptr;
    return 0;
}

// One ramp component of COLORS_MakeGradation, advanced entry by entry.
struct RampComponent {
    uint8_t value;
    uint8_t difference;
    int8_t direction;
    uint32_t error;  // below count + 255: wide enough for every 16-bit count
};

RampComponent StartRamp(uint8_t start, uint8_t end, uint16_t count) {
    RampComponent ramp;
    ramp.value = start;
    ramp.difference = static_cast<uint8_t>(end - start);
    ramp.direction = 1;
    if (ramp.difference > 63) {
        // The end lies below the start.
        ramp.difference = static_cast<uint8_t>(start - end);
        ramp.direction = -1;
    }
    ramp.error = (count > ramp.difference ? count : ramp.difference) / 2u;
    return ramp;
}

void AdvanceRamp(RampComponent& ramp, uint16_t count) {
    if (count > ramp.difference) {
        // At most one unit per entry.
        ramp.error += ramp.difference;
        if (ramp.error >= count) {
            ramp.error -= count;
            ramp.value = static_cast<uint8_t>(ramp.value + ramp.direction);
        }
    } else {
        // At least one unit per entry.
        while (ramp.error < ramp.difference) {
            ramp.value = static_cast<uint8_t>(ramp.value + ramp.direction);
            ramp.error += count;
        }
        ramp.error -= ramp.difference;
    }
}

}  // namespace

void COLORS_TestRefuseWorkTables(bool refuse) { gRefuseWorkTables = refuse; }
int COLORS_TestWorkTablesHeld() { return gWorkTablesHeld; }

void COLORS_TestReset() {
    for (StepwiseFade* fade : {&gFadeUp, &gFadeDown}) {
        ReleaseWorkTable(fade->pTable);
        fade->pTable = nullptr;
        fade->ubStep = 0;
    }
}

void COLORS_SetBlackPalette() {
    uint8_t palette[kPaletteBytes];
    MEM_MemSetB(palette, 0, kPaletteBytes);
    VGA_SetPalette(0, 255, palette);
}

void COLORS_FadeOUT(uint8_t frames, const uint8_t* palette) {
    // From black up to `palette`; the DAC is not written before the first step.
    uint8_t working[kPaletteBytes];
    MEM_MemSetB(working, 0, kPaletteBytes);
    RunBlockingFade(frames, working, palette, true);
}

void COLORS_FadeIn(uint8_t frames) {
    // From the DAC's palette down to black.
    uint8_t working[kPaletteBytes];
    VGA_GetPalette(0, 255, working);
    RunBlockingFade(frames, working, working, false);
}

int COLORS_FadeOUTStep(const uint8_t* palette) {
    StepwiseFade& fade = gFadeUp;
    if (fade.ubStep == 0) {
        // Only the call that starts a fade reads `palette`.
        fade.pTable = ObtainWorkTable();
        if (fade.pTable != nullptr) {
            FillWorkTable(fade.pTable, palette);
            MEM_MemSetB(fade.ubWorking, 0, kPaletteBytes);
        } else {
            // No ramp: keep the end palette for the last call.
            std::memcpy(fade.ubWorking, palette, kPaletteBytes);
        }
    }
    if (fade.pTable != nullptr) {
        ApplyStep(fade.pTable, fade.ubWorking, true);
        VGA_SetPalette(0, 255, fade.ubWorking);
    } else {
        const bool last = fade.ubStep + 1 == kSteps;
        VGA_SetPalette(0, 255, last ? fade.ubWorking : kBlack);
    }
    return FinishStep(fade);
}

int COLORS_FadeINStep() {
    StepwiseFade& fade = gFadeDown;
    if (fade.ubStep == 0) {
        // Only the call that starts a fade reads the DAC.
        VGA_GetPalette(0, 255, fade.ubWorking);
        fade.pTable = ObtainWorkTable();
        if (fade.pTable != nullptr) FillWorkTable(fade.pTable, fade.ubWorking);
    }
    if (fade.pTable != nullptr) {
        ApplyStep(fade.pTable, fade.ubWorking, false);
    } else if (fade.ubStep + 1 == kSteps) {
        // No ramp: the starting palette stays until the last call turns it black.
        MEM_MemSetB(fade.ubWorking, 0, kPaletteBytes);
    }
    VGA_SetPalette(0, 255, fade.ubWorking);
    return FinishStep(fade);
}

void COLORS_MakeGradation(uint8_t startRed, uint8_t startGreen, uint8_t startBlue,
                          uint8_t endRed, uint8_t endGreen, uint8_t endBlue,
                          uint16_t count, uint8_t* destination) {
    // Each component follows its own error term; within an entry red goes first, then green,
    // then blue. The destination only, never the DAC.
    RampComponent red = StartRamp(startRed, endRed, count);
    RampComponent green = StartRamp(startGreen, endGreen, count);
    RampComponent blue = StartRamp(startBlue, endBlue, count);
    for (uint32_t k = 0; k < count; ++k) {
        destination[0] = red.value;
        AdvanceRamp(red, count);
        destination[1] = green.value;
        AdvanceRamp(green, count);
        destination[2] = blue.value;
        AdvanceRamp(blue, count);
        destination += 3;
    }
}
