// Small files in the fifth game's formats for the tests: DATA.OVL's location tables,
// SIGNS.DAT and LOOK2.DAT, made from what a test puts in them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace toolstest {

// DATA.OVL's location tables: entry i is location i + 1 (name "" for none).
struct OverlayTables {
    std::string name[40];
    uint8_t col[40] = {};
    uint8_t row[40] = {};
    uint8_t firstMap[32] = {};
    std::string virtue[8];
    uint8_t shrineCol[8] = {};
    uint8_t shrineRow[8] = {};
};

// Writes the tables into `ovl` (made long enough for them), the names from offset 0xA00 on;
// each pointer is the name's offset less 16.
inline void PutOverlayTables(std::vector<uint8_t>& ovl, const OverlayTables& t) {
    if (ovl.size() < 0x1F8E) ovl.resize(0x1F8E);
    size_t at = 0xA00;
    auto putName = [&](size_t pointerAt, const std::string& name) {
        uint16_t pointer = 0;
        if (!name.empty()) {
            pointer = static_cast<uint16_t>(at - 0x10);
            std::memcpy(ovl.data() + at, name.c_str(), name.size() + 1);
            at += name.size() + 1;
        }
        ovl[pointerAt] = static_cast<uint8_t>(pointer);
        ovl[pointerAt + 1] = static_cast<uint8_t>(pointer >> 8);
    };
    for (int i = 0; i < 40; ++i) {
        putName(0x1E4A + 2 * i, t.name[i]);
        ovl[0x1E9A + i] = t.col[i];
        ovl[0x1EC2 + i] = t.row[i];
    }
    for (int i = 0; i < 32; ++i) ovl[0x1E2A + i] = t.firstMap[i];
    for (int i = 0; i < 8; ++i) {
        putName(0x1F5E + 2 * i, t.virtue[i]);
        ovl[0x1F7E + i] = t.shrineCol[i];
        ovl[0x1F86 + i] = t.shrineRow[i];
    }
}

struct SignRecord {
    uint8_t location, floor, col, row;
    std::string text;   // the bytes as SIGNS.DAT holds them
};

// SIGNS.DAT: 33 offsets, then each location's records in order of location, the last one
// followed by an empty record and two bytes of padding, as the game's file is.
inline std::vector<uint8_t> SignsFile(const std::vector<SignRecord>& records) {
    std::vector<uint8_t> out(66, 0);
    for (int location = 0; location <= 32; ++location) {
        bool first = true;
        for (const SignRecord& r : records) {
            if (r.location != location) continue;
            if (first) {
                out[2 * location] = static_cast<uint8_t>(out.size());
                out[2 * location + 1] = static_cast<uint8_t>(out.size() >> 8);
                first = false;
            }
            out.insert(out.end(), {r.location, r.floor, r.col, r.row});
            out.insert(out.end(), r.text.begin(), r.text.end());
            out.push_back(0);
        }
    }
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0});
    return out;
}

// LOOK2.DAT: 512 offsets to the descriptions; tile t's is names[t] when given, else
// "tile t".
inline std::vector<uint8_t> LookFile(const std::vector<std::string>& names) {
    std::vector<uint8_t> out(1024, 0);
    for (int t = 0; t < 512; ++t) {
        const std::string text = t < static_cast<int>(names.size()) ? names[t] : "tile " + std::to_string(t);
        out[2 * t] = static_cast<uint8_t>(out.size());
        out[2 * t + 1] = static_cast<uint8_t>(out.size() >> 8);
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    return out;
}

}  // namespace toolstest
