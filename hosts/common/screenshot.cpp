/*
 * Writes a picture to the first free number in a folder, as PNG or GIF. Save probes the numbers in
 * ascending order, then lets the writer itself refuse an existing file, so a name taken between
 * probe and write is skipped rather than overwritten.
 */
#include "hosts/common/screenshot.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "pictures/gif.h"
#include "pictures/png.h"
#include "hosts/core/screenshot_name.h"

namespace hostshot {

const char* Extension(Format format) { return format == Format::kGif ? "gif" : "png"; }

bool Save(const std::string& dir, const pc::Picture& picture, Format format, std::string* saved, std::string* error) {
    if (picture.width <= 0 || picture.height <= 0) {
        if (error) *error = "no picture to save yet";
        return false;
    }
    const std::filesystem::path folder = dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir);
    for (int n = 1; n <= hostcore::kMaxScreenshotNumber; ++n) {
        std::error_code ec;
        const auto exists = [&](const std::string& name) {
            // symlink_status does not follow links, so a dangling link still counts as a taken
            // name.
            return std::filesystem::exists(std::filesystem::symlink_status(folder / name, ec));
        };
        if (hostcore::ScreenshotNumberUsed(n, exists)) continue;
        const std::string path = (folder / hostcore::ScreenshotName(n, Extension(format))).string();
        // Never replaces a file: when one appears under this name meanwhile, the next number
        // is tried.
        safewrite::Options options;
        options.replace = false;
        const bool ok = format == Format::kGif ? hostgif::WritePicture(path, picture, error, options)
                                               : hostpng::WritePicture(path, picture, error, options);
        // A failed write with something now at the path moves on to the next number; with nothing
        // there the failure is returned at once, with the writer's reason in `error`.
        if (!ok && std::filesystem::exists(std::filesystem::symlink_status(path, ec))) continue;
        if (ok && saved) *saved = path;
        return ok;
    }
    if (error) *error = folder.string() + " holds velquor-0001 to velquor-9999 already";
    return false;
}

}  // namespace hostshot
