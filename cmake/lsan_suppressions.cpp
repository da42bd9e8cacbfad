// Linked into every program of a sanitizer build. The font and X libraries keep caches for the
// life of the process and never free them; the leak checker would report those at every exit
// and hide a leak of our own among them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libX11.so\n";
}
