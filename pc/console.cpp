// Placeholder until the console lands: output reaches the host's stdout only.
#include "pc/services.h"

namespace pc {
void ConsoleTeletype(const char*, size_t) {}
}  // namespace pc
