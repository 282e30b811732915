// Port I/O: the adapter's registers at 0x3B4-0x3DA and its extension unit at 0x1CE/0x1CF,
// everything else ignored (reads 0xFF).
// Each access costs one ISA I/O cycle of modelled time; the optional port log records
// every access in order.
#include <cstddef>
#include <vector>

#include "pc/bounded_log.h"
#include "pc/machine.h"
#include "pc/vga/adapter.h"
#include "pc/vga/core.h"

namespace pc {
namespace {

constexpr size_t kPortLogLimit = size_t{1} << 20;

bool g_logging = false;
core::BoundedLog<PortRecord> g_portLog(kPortLogLimit);

void Log(uint16_t port, uint16_t value, bool write, bool word) {
    if (g_logging) g_portLog.Append({port, value, write, word});
}

bool IsCrtcPort(uint16_t port, uint16_t colour, uint16_t mono) {
    return port == (vga::ColorAddressing(Vga()) ? colour : mono);
}

void WriteByte(uint16_t port, uint8_t value) {
    switch (port) {
        case 0x3C0: vga::AttrWrite(value); return;
        case 0x3C2: vga::MiscWrite(value); return;
        case 0x3C4: vga::SeqWriteIndex(value); return;
        case 0x3C5: vga::SeqWriteData(value); return;
        case 0x3C6: vga::DacWriteMask(value); return;
        case 0x3C7: vga::DacWriteReadIndex(value); return;
        case 0x3C8: vga::DacWriteWriteIndex(value); return;
        case 0x3C9: vga::DacWriteData(value); return;
        case 0x3CE: vga::GcWriteIndex(value); return;
        case 0x3CF: vga::GcWriteData(value); return;
        case vga::kExtIndexPort: vga::ExtWriteIndex(value); return;
        case vga::kExtDataPort: vga::ExtWriteData(value); return;
        default: break;
    }
    if (IsCrtcPort(port, 0x3D4, 0x3B4)) vga::CrtcWriteIndex(value);
    else if (IsCrtcPort(port, 0x3D5, 0x3B5)) vga::CrtcWriteData(value);
    // Feature control (0x3DA/0x3BA write) and everything else: no effect.
}

uint8_t ReadByte(uint16_t port) {
    switch (port) {
        case 0x3C0: return vga::AttrReadIndex();
        case 0x3C1: return vga::AttrReadData();
        case 0x3C2: return vga::InputStatus0();
        case 0x3C4: return vga::SeqReadIndex();
        case 0x3C5: return vga::SeqReadData();
        case 0x3C6: return vga::DacReadMask();
        case 0x3C7: return vga::DacReadState();
        case 0x3C8: return vga::DacReadWriteIndex();
        case 0x3C9: return vga::DacReadData();
        case 0x3CA: return 0x00;  // feature control
        case 0x3CC: return vga::MiscRead();
        case 0x3CE: return vga::GcReadIndex();
        case 0x3CF: return vga::GcReadData();
        case vga::kExtIndexPort: return vga::ExtReadIndex();
        case vga::kExtDataPort: return vga::ExtReadData();
        default: break;
    }
    if (IsCrtcPort(port, 0x3D4, 0x3B4)) return vga::CrtcReadIndex();
    if (IsCrtcPort(port, 0x3D5, 0x3B5)) return vga::CrtcReadData();
    if (IsCrtcPort(port, 0x3DA, 0x3BA)) {
        const uint8_t value = vga::InputStatus1();
        core::NotePollRead(value);
        return value;
    }
    return 0xFF;
}

bool IsStatusPort(uint16_t port) { return IsCrtcPort(port, 0x3DA, 0x3BA); }

}  // namespace

void SetPortLogging(bool on) { g_logging = on; }
const std::vector<PortRecord>& PortLog() { return g_portLog.Records(); }
void ClearPortLog() { g_portLog.Clear(); }

namespace core {
void ResetPorts() {
    g_logging = false;
    g_portLog.Clear();
}
}  // namespace core

}  // namespace pc

void PC_OutB(uint16_t port, uint8_t value) {
    pc::core::NoteActivity();
    pc::core::AdvancePs(pc::core::kPortAccessNs * 1000);
    pc::Log(port, value, true, false);
    pc::WriteByte(port, value);
}

void PC_OutW(uint16_t port, uint16_t value) {
    pc::core::NoteActivity();
    pc::core::AdvancePs(pc::core::kPortAccessNs * 1000);
    pc::Log(port, value, true, true);
    pc::WriteByte(port, static_cast<uint8_t>(value & 0xFF));
    pc::WriteByte(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t PC_InB(uint16_t port) {
    if (!pc::IsStatusPort(port)) pc::core::NoteActivity();
    pc::core::AdvancePs(pc::core::kPortAccessNs * 1000);
    const uint8_t value = pc::ReadByte(port);
    pc::Log(port, value, false, false);
    return value;
}

// A block to one port is PC_OutB byte by byte. For the DAC's ports, whose writes leave every
// register behind the frame's shape alone, the bytes after the first need not have the clock
// check those registers again: each advances within the frame it is in, and only a byte that
// reaches a retrace start (where the host may look at the machine) goes the whole way.
void PC_OutsB(uint16_t port, const uint8_t* src, uint32_t n) {
    if (src == nullptr || n == 0) return;
    PC_OutB(port, src[0]);
    const bool dac = port >= 0x3C6 && port <= 0x3C9;
    for (uint32_t i = 1; i < n; ++i) {
        if (dac && !pc::g_logging && pc::core::AdvanceWithinFrame(pc::core::kPortAccessNs * 1000)) {
            pc::WriteByte(port, src[i]);
        } else {
            PC_OutB(port, src[i]);
        }
    }
}

void PC_InsB(uint16_t port, uint8_t* dst, uint32_t n) {
    if (dst == nullptr) return;
    for (uint32_t i = 0; i < n; ++i) dst[i] = PC_InB(port);
}
