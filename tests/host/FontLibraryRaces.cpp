// The control's dialogs lay out text when it is created: fontconfig, Pango
// and the libraries under them are not built for ThreadSanitizer, so their
// own locks are invisible to it. Our code stays checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libfontconfig.so\n"
           "called_from_lib:libpango-1.0.so\n"
           "called_from_lib:libpangocairo-1.0.so\n"
           "called_from_lib:libpangoft2-1.0.so\n"
           "called_from_lib:libharfbuzz.so\n"
           "called_from_lib:libfreetype.so\n"
           "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libgobject-2.0.so\n"
           "race:libfontconfig.so\n"
           "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n";
}
