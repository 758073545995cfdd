// Run by the build: writes the files the control module keeps beside
// itself, which registration then only reads.
//   kelmpen-resources <type library path> <toolbox bitmap path>
#include <cstdio>

#include "control/KELMPenRegistration.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <type library> <toolbox bitmap>\n", argv[0]);
        return 2;
    }
    if (!kelm::WriteTypeLibFile(argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (!kelm::WriteToolboxBitmapFile(argv[2])) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
