#pragma once

#include <string>
#include <vector>

namespace kelm::host {

// kelmpen-host [--headless] [--exit] [--size WxH] script.js [args...]
struct HostOptions {
    bool headless = false;
    bool exitAfterScript = false;
    int width = 800;
    int height = 600;
    std::string script;
    std::vector<std::string> args;  // after the script's path

    // False with a message for arguments that do not read as above.
    static bool Parse(int argc, const char* const* argv, HostOptions* out, std::string* message);
    static const char* Usage();
};

}  // namespace kelm::host
