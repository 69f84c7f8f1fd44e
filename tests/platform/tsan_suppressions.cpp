// FluidSynth's OpenMP runtime (libgomp) is not built for ThreadSanitizer, which then takes its
// own pool's memory handling for races.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libgomp.so\n";
}
#endif
