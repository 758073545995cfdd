// The sanitizers' lists for the libraries under us (tests/*-libraries.supp),
// for programs that draw text or use GTK outside the display tests'
// environment. Options given in the environment still apply on top.
extern "C" const char* __lsan_default_options() { return KELM_LSAN_OPTIONS; }
extern "C" const char* __tsan_default_options() { return KELM_TSAN_OPTIONS; }
