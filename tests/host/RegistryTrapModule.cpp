// A module no host may load: loading it ends the process with code 66, so a
// test sees at once that a registry it planted was read.
#include <unistd.h>

namespace {
__attribute__((constructor)) void EndTheProcess() { ::_exit(66); }
}  // namespace
