#pragma once
// Libraries of pelosyn's that are loaded only when a process needs them, from the folder
// pelosyn itself was loaded from (the build tree or the installed library folder).

namespace platform {

// dlopen of `fileName` beside libpelosyn; null after the loader's reason on stderr. A library
// loaded once stays for the life of the process.
void* loadCompanionLibrary(const char* fileName);
// The entry point `name` of a loaded companion library, or null.
void* companionSymbol(void* library, const char* name);

}  // namespace platform
