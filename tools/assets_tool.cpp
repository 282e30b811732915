// assets: builds the program's own data, DATA/LOGO.RAW and DATA/LOGO.FNT, from the editable
// sources tools/assets/logo.scene and tools/assets/font.txt.
//
//   assets [--check] [--preview FILE.png] [ROOT]
//   assets --icons DIR [ROOT]
//   assets --web-icons DIR [ROOT]
//
// ROOT is the repository (default: the current directory). --check builds in memory and
// compares with the files in ROOT/DATA instead of writing them (exit status 1 when they
// differ). --preview also writes the picture as a PNG, each pixel drawn as the menu screen
// shows it: a text cell, slightly taller than wide (5 x 6 pixels). --icons writes only the
// application icon, made from the picture, at each size of the hicolor theme as
// DIR/NxN/apps/velquor.png (the build does this; DATA is left alone). --web-icons writes the
// web page's icons the same way, DIR/velquor-N.png at the sizes velquor_assets::WebIconSizes
// gives (web/icons/ holds them, and a test checks they are what this draws).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "pc/safe_write.h"
#include "tools/assets/asset_builder.h"

namespace {

bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return safewrite::WriteWhole(path, bytes.data(), bytes.size(), &error);
}

bool WritePreview(const std::string& path, const velquor_assets::Picture& picture, std::string& error) {
    constexpr int kCellWidth = 5;
    constexpr int kCellHeight = 6;
    const int width = picture.width * kCellWidth;
    const int height = picture.height * kCellHeight;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t c = picture.pixels[static_cast<size_t>(y / kCellHeight) * picture.width + x / kCellWidth];
            // The program keeps the top 6 bits of each level; show what the DAC will show.
            for (int k = 0; k < 3; ++k) {
                const int level = picture.palette[c * 3 + k] >> 2;
                rgb[(static_cast<size_t>(y) * width + x) * 3 + k] = static_cast<uint8_t>(level * 255 / 63);
            }
        }
    return hostpng::WriteRgb(path, width, height, rgb.data(), &error);
}

int Usage(FILE* to = stderr) {
    std::fprintf(to, "usage: assets [--check] [--preview FILE.png] [ROOT]\n"
                     "       assets --icons DIR [ROOT]\n"
                     "       assets --web-icons DIR [ROOT]\n");
    return 2;
}

// The icons at each size: DIR/NxN/apps/velquor.png for the icon theme, or DIR/velquor-N.png
// for the web page.
bool WriteIcons(const std::string& dir, const velquor_assets::Picture& picture, bool web, std::string& error) {
    for (int size : web ? velquor_assets::WebIconSizes() : velquor_assets::IconSizes()) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = web ? std::filesystem::path(dir) : std::filesystem::path(dir) / name / "apps";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = folder.string() + ": " + ec.message();
            return false;
        }
        const std::vector<uint8_t> rgb = velquor_assets::RenderIcon(picture, size);
        const std::string path = (folder / (web ? "velquor-" + std::to_string(size) + ".png" : "velquor.png")).string();
        if (!hostpng::WriteRgb(path, size, size, rgb.data(), &error)) {
            error = path + ": " + error;
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = false;
    std::string preview;
    std::string icons;
    bool webIcons = false;
    std::string root = ".";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc) {
            preview = argv[++i];
        } else if ((std::strcmp(argv[i], "--icons") == 0 || std::strcmp(argv[i], "--web-icons") == 0) && i + 1 < argc) {
            if (!icons.empty()) return Usage();
            webIcons = std::strcmp(argv[i], "--web-icons") == 0;
            icons = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            Usage(stdout);
            return 0;
        } else if (argv[i][0] == '-') {
            return Usage();
        } else {
            root = argv[i];
        }
    }

    const std::string sceneSource = root + "/tools/assets/logo.scene";
    const std::string fontSource = root + "/tools/assets/font.txt";
    std::string sceneText, fontText, error;
    if (!ReadText(sceneSource, sceneText)) {
        std::fprintf(stderr, "assets: cannot read %s\n", sceneSource.c_str());
        return 1;
    }
    if (!ReadText(fontSource, fontText)) {
        std::fprintf(stderr, "assets: cannot read %s\n", fontSource.c_str());
        return 1;
    }

    velquor_assets::Picture picture;
    if (!velquor_assets::ParseScene(sceneText, picture, error)) {
        std::fprintf(stderr, "assets: %s: %s\n", sceneSource.c_str(), error.c_str());
        return 1;
    }
    std::vector<uint8_t> font;
    if (!velquor_assets::ParseFont(fontText, font, error)) {
        std::fprintf(stderr, "assets: %s: %s\n", fontSource.c_str(), error.c_str());
        return 1;
    }
    const std::vector<uint8_t> logo = velquor_assets::EncodeLogo(picture);

    if (!icons.empty()) {
        if (check || !preview.empty()) return Usage();
        if (!WriteIcons(icons, picture, webIcons, error)) {
            std::fprintf(stderr, "assets: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }

    if (!preview.empty() && !WritePreview(preview, picture, error)) {
        std::fprintf(stderr, "assets: %s: %s\n", preview.c_str(), error.c_str());
        return 1;
    }

    const struct {
        std::string path;
        const std::vector<uint8_t>& bytes;
    } outputs[] = {{root + "/DATA/LOGO.RAW", logo}, {root + "/DATA/LOGO.FNT", font}};

    int status = 0;
    for (const auto& output : outputs) {
        if (check) {
            std::vector<uint8_t> existing;
            if (!ReadBytes(output.path, existing) || existing != output.bytes) {
                std::fprintf(stderr, "assets: %s is out of date\n", output.path.c_str());
                status = 1;
            }
        } else if (std::string error; !WriteBytes(output.path, output.bytes, error)) {
            std::fprintf(stderr, "assets: %s\n", error.c_str());
            status = 1;
        } else {
            std::printf("wrote %s (%zu bytes)\n", output.path.c_str(), output.bytes.size());
        }
    }
    return status;
}
