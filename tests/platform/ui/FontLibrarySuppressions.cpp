// Text drawing loads fontconfig's configuration and Pango's font maps once
// for the life of the process; LeakSanitizer is not to report them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpango\n"
           "leak:libharfbuzz.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n";
}

// Nor are these libraries built for ThreadSanitizer: their own locks and
// atomics are invisible to it.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libfontconfig.so\n"
           "called_from_lib:libpango-1.0.so\n"
           "called_from_lib:libpangocairo-1.0.so\n"
           "called_from_lib:libpangoft2-1.0.so\n"
           "called_from_lib:libharfbuzz.so\n"
           "called_from_lib:libfreetype.so\n"
           "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libgobject-2.0.so\n"
           "called_from_lib:libcairo.so\n"
           "race:libfontconfig.so\n"
           "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "deadlock:libglib-2.0.so\n"
           "mutex:libglib-2.0.so\n";
}
