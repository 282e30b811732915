// Shared plumbing of the machine's core: the clock's internal entry points and the reset
// hooks of each part. Nothing outside pc/ includes this.
#pragma once

#include <cstdint>

namespace pc::core {

// Modelled time runs in picoseconds inside the clock; NowNs() reports nanoseconds.
constexpr uint64_t kPortAccessNs = 1000;   // one ISA I/O cycle
constexpr uint64_t kWindowByteNs = 100;    // one byte through the video window
constexpr uint64_t kApertureByteNs = 25;   // one byte through the frame buffer aperture (a local bus)
constexpr uint64_t kKbHitNs = 1000;        // a console "key waiting?" call

// Advances modelled time; every retrace start passed counts a frame and tells the host.
void AdvancePs(uint64_t ps);
// Advances modelled time by `ps` when that reaches no retrace start, using the frame's shape
// as the clock last computed it, and returns true; otherwise changes nothing and returns
// false (the caller then takes AdvancePs). Only for a caller that knows no register behind the
// shape changed since the clock last saw them (a run of writes to the DAC's ports).
bool AdvanceWithinFrame(uint64_t ps);
// Something other than a status read touched the machine: a poll loop is not idle.
void NoteActivity();
// Called for each read of input status 1 with the value it returned; after a few identical
// reads in a row with nothing else in between, time jumps to the next change of that value.
void NotePollRead(uint8_t value);
// Picoseconds until the next vertical retrace start (always > 0).
uint64_t PsToNextRetraceStart();
// The status bits the timing gives now: bit 3 vertical retrace, bit 0 display disabled.
uint8_t RetraceStatusBits();

// The host bytes that stand for the frame buffer aperture (as PC_Linear gives them): not
// storage, a pointer into them names an aperture address.
const uint8_t* ApertureHost();

// Reset hooks, called by pc::Reset().
void ResetClock();
void SuppressFrames(bool on);    // while set, retrace starts neither count nor reach the host
void ResetKeyboard();
void ResetFlat();
void ResetPorts();
void ResetMemory();

}  // namespace pc::core
