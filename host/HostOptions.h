#pragma once

#include <string>
#include <vector>

namespace kelm::host {

// kelmpen-host [--headless] [--exit] [--size WxH] script.js [args...]
//   or kelmpen-host --help | -h | --version
struct HostOptions {
    bool help = false;     // print the usage and exit
    bool version = false;  // print the version and exit
    bool headless = false;
    bool exitAfterScript = false;
    int width = 800;
    int height = 600;
    std::string script;
    std::vector<std::string> args;  // after the script's path

    // False with a message for arguments that do not read as above.
    static bool Parse(int argc, const char* const* argv, HostOptions* out, std::string* message);
    // The usage line alone, and with what each option does.
    static const char* Usage();
    static const char* Help();
    static const char* Version();
};

}  // namespace kelm::host
