#include "tools/web/page_tools.h"

#include <filesystem>
#include <sstream>
#include <system_error>

#include "base/locations.h"
#include "catalogue/map_names.h"
#include "pc/machine.h"
#include "tools/lib/command_line.h"
#include "tools/lib/demo.h"
#include "tools/lib/exporter.h"
#include "tools/lib/fileio.h"
#include "tools/lib/importer.h"
#include "tools/lib/listing.h"
#include "viewer/catalogue.h"

namespace pagetools {

namespace fs = std::filesystem;

static_assert(kExitOk == vdata::kExitOk && kExitFailed == vdata::kExitFailed);

int Import(const std::string& root, const std::vector<std::string>& gameDirs, std::string& message) {
    vdata::ImportOptions options;
    options.root = root;
    for (const std::string& d : gameDirs) options.gameDirs.emplace_back(d);
    std::ostringstream out, err;
    const int status = vdata::RunImport(options, out, err);
    message = out.str() + err.str();
    return status;
}

int Demo(const std::string& root, std::string& message) {
    std::ostringstream out, err;
    const int status = vdata::RunDemo(root, vdata::DemoMode::kKeepExisting, out, err);
    message = out.str() + err.str();
    return status;
}

std::string Listing(const std::string& root, const std::string& where) {
    std::ostringstream out;
    vdata::ListDataRoot({root, hostpaths::RootFrom::kOption}, where, out);
    return out.str();
}

int Remove(const std::string& root, const std::string& name) {
    if (!name.empty() && name != "ULTIMA3" && name != "ULTIMA4" && name != "ULTIMA5") return 2;
    std::error_code ec;
    if (name.empty()) {
        for (const auto& e : fs::directory_iterator(root, ec)) fs::remove_all(e.path(), ec);
    } else {
        fs::remove_all(vdata::ResolveBelow(root, "DATA\\" + name), ec);
    }
    return ec ? 1 : 0;
}

int ExportMap(const std::string& root, const std::string& name, int zoom, std::vector<uint8_t>& rgba, int& width,
              int& height, std::string& message) {
    std::string why;
    const int row = vdata::FindMap(name, &why);
    if (row < 0) {
        message = why;
        return 1;
    }
    std::vector<uint8_t> pixels;
    uint8_t palette[768];
    if (!vdata::RenderCatalogueMap(root, row, zoom, pixels, width, height, palette, &why)) {
        message = why;
        return 1;
    }
    pc::SetDataRoot(root);
    // The palette's 6-bit components as 8-bit ones.
    rgba.resize(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* c = palette + pixels[i] * 3;
        for (int k = 0; k < 3; ++k) {
            const unsigned v = c[k] & 0x3Fu;
            rgba[i * 4 + k] = static_cast<uint8_t>(v << 2 | v >> 4);
        }
        rgba[i * 4 + 3] = 0xFF;
    }
    message = vdata::MapMenuName(row);
    return 0;
}

std::string MapNames() {
    std::string names;
    for (int row = 0; row < MAP_COUNT; ++row) names += vdata::MapMenuName(row) + "\n";
    return names;
}

}  // namespace pagetools
