// The web build has no libpng or giflib: the page's canvas encodes every picture it saves
// (screenshots, exported maps). The shared code that writes picture files still names these
// writers and the tile sheets' reader; in the page they refuse, and nothing in the page calls
// them.
#include "pictures/gif.h"
#include "pictures/png.h"

namespace {

bool Refuse(std::string* error) {
    if (error) *error = "picture files are saved by the page, not by the program";
    return false;
}

}  // namespace

namespace hostpng {
bool WritePicture(const std::string&, const pc::Picture&, std::string* error, const safewrite::Options&) {
    return Refuse(error);
}
bool WriteIndexed(const std::string&, int, int, const uint8_t*, const uint8_t*, std::string* error,
                  const safewrite::Options&) {
    return Refuse(error);
}
bool ReadRgb(const std::string&, int&, int&, std::vector<uint8_t>&, std::string* error, const Shape&) {
    return Refuse(error);
}
}  // namespace hostpng

namespace hostgif {
bool WriteIndexed(const std::string&, int, int, const uint8_t*, const uint8_t*, std::string* error,
                  const safewrite::Options&) {
    return Refuse(error);
}
}  // namespace hostgif
