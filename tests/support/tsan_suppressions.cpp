// Libraries not built for ThreadSanitizer, for every test program: FluidSynth's OpenMP runtime
// (libgomp), whose own pool memory handling looks racy to it, and libjack, whose client thread
// of a server that went away is left unjoined on purpose (closing such a client crashes libjack).
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libgomp.so\n"
           "thread:libjack.so\n";
}
#endif
