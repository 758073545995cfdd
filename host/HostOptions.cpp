/*
 * Parses the host's command line into HostOptions and supplies the fixed usage, help and version
 * texts. Options are scanned left to right up to the first word that is not one, which becomes the
 * script. Every word after the script goes to its arguments unparsed.
 */
#include "host/HostOptions.h"

#include <charconv>
#include <string_view>

namespace kelm::host {

namespace {

constexpr int kMaxSide = 16384;

// Accepts only a whole decimal number in 1..kMaxSide: "800" passes, while "0", "-5" and "80px"
// fail on range or on trailing text.
bool ParseSide(std::string_view text, int* out) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxSide) return false;
    *out = value;
    return true;
}

}  // namespace

const char* HostOptions::Usage() {
    return "usage: kelmpen-host [--headless] [--exit] [--size WxH] script.js [args...]\n";
}

const char* HostOptions::Help() {
    return "usage: kelmpen-host [--headless] [--exit] [--size WxH] script.js [args...]\n"
           "Runs the script against the pen control in a window (headless without a display).\n"
           "  --headless    no window: the control is drawn in memory, the host exits after the script\n"
           "  --exit        exit after the script instead of keeping the window open\n"
           "  --size WxH    the control's starting size, the window's area inside its frame\n"
           "                (default 800x600); the window can be resized\n"
           "  --help, -h    print this help\n"
           "  --version     print the version\n"
           "  --            what follows is the script and its arguments, even if it starts with -\n"
           "The script sees the arguments after its path as host.args.\n";
}

const char* HostOptions::Version() { return "kelmpen-host " KELM_HOST_VERSION "\n"; }

bool HostOptions::Parse(int argc, const char* const* argv, HostOptions* out, std::string* message) {
    HostOptions options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Help and version end the scan at once, so no script is needed and later words are
        // ignored.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            *out = std::move(options);
            return true;
        } else if (arg == "--version") {
            options.version = true;
            *out = std::move(options);
            return true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--exit") {
            options.exitAfterScript = true;
        } else if (arg == "--size" || arg.starts_with("--size=")) {
            std::string_view size;
            if (arg == "--size") {
                if (i + 1 >= argc) {
                    *message = "--size needs WxH";
                    return false;
                }
                size = argv[++i];
            } else {
                // Skips the seven characters of "--size=", so "--size=640x480" leaves "640x480".
                size = arg.substr(7);
            }
            // Splits at the first x, so "640x480" gives width 640 and height 480. A missing x or a
            // bad side fails the whole option.
            const std::size_t x = size.find('x');
            if (x == std::string_view::npos || !ParseSide(size.substr(0, x), &options.width) ||
                !ParseSide(size.substr(x + 1), &options.height)) {
                *message = "--size takes WxH, each side 1.." + std::to_string(kMaxSide);
                return false;
            }
        } else if (arg == "--") {
            // Steps past "--", so the next word is taken as the script even if it starts with a
            // dash.
            ++i;
            break;
        } else if (arg.size() > 1 && arg.starts_with("-")) {
            *message = "unknown option " + std::string(arg);
            return false;
        } else {
            // A lone dash is not rejected as an option; it and any plain word end up here and
            // become the script.
            break;
        }
    }
    // Reached both when the words run out and when "--" has nothing after it.
    if (i >= argc) {
        *message = "no script given";
        return false;
    }
    options.script = argv[i];
    for (++i; i < argc; ++i) options.args.emplace_back(argv[i]);
    *out = std::move(options);
    return true;
}

}  // namespace kelm::host
