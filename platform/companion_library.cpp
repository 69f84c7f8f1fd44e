/*
 * Finds the folder of the library this code runs in and loads other libraries from there by full
 * path.
 */
#include "platform/companion_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace platform {

namespace {
std::string pelosynFolder()
{
    Dl_info info{};
    // Any address inside this library would do; dladdr names the file that contains it. An empty
    // result leaves dlopen to its own search path.
    if (dladdr(reinterpret_cast<void*>(&loadCompanionLibrary), &info) == 0 || !info.dli_fname) return {};
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}
}  // namespace

void* loadCompanionLibrary(const char* fileName)
{
    const std::string path = pelosynFolder() + fileName;
    // RTLD_NOW makes an unresolved symbol fail here, not at a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) std::fprintf(stderr, "pelosyn: cannot load %s\n", dlerror());
    return library;
}

void* companionSymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

}  // namespace platform
