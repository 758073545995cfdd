// Text drawing loads fontconfig's configuration and Pango's font maps once
// for the life of the process; LeakSanitizer is not to report them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpango\n"
           "leak:libharfbuzz.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n";
}
