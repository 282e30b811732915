#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "hosts/window/window_module.h"

#ifndef VELQUOR_WINDOW_MODULE_FROM_BINDIR
#define VELQUOR_WINDOW_MODULE_FROM_BINDIR "../lib/velquor/velquor-window.so"
#endif
#ifndef VELQUOR_WINDOW_MODULE_BUILT
#define VELQUOR_WINDOW_MODULE_BUILT ""
#endif
#ifndef VELQUOR_PROGRAM_BUILT_DIR
#define VELQUOR_PROGRAM_BUILT_DIR ""
#endif

namespace windowmodule {
namespace {

namespace fs = std::filesystem;

fs::path Canonical(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    return ec ? fs::path() : c;
}

}  // namespace

std::string ModulePath() {
    const fs::path exe = Canonical("/proc/self/exe");
    if (exe.empty()) return {};
    const std::string builtDir = VELQUOR_PROGRAM_BUILT_DIR;
    const std::string built = VELQUOR_WINDOW_MODULE_BUILT;
    if (!builtDir.empty() && !built.empty() && exe.parent_path() == Canonical(builtDir)) return built;
    return (exe.parent_path() / VELQUOR_WINDOW_MODULE_FROM_BINDIR).lexically_normal().string();
}

RunFn Load(std::string* error) {
    const std::string path = ModulePath();
    if (path.empty()) {
        if (error != nullptr) *error = "cannot find the program's own file (/proc/self/exe) to look for the window module";
        return nullptr;
    }
    // Resolved in full at once, so that a module that does not fit this program fails here
    // with the name of what is missing, not in the middle of a run.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = ::dlerror();
        if (error != nullptr) *error = why != nullptr ? why : "cannot load " + path;
        return nullptr;
    }
    void* entry = ::dlsym(module, kRunSymbol);
    if (entry == nullptr) {
        if (error != nullptr) *error = path + ": no entry point " + kRunSymbol;
        ::dlclose(module);
        return nullptr;
    }
    // The module stays loaded to the end of the process: the window's threads and SDL's
    // exit handlers live in it.
    return reinterpret_cast<RunFn>(entry);
}

}  // namespace windowmodule
