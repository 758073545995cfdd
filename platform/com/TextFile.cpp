/*
 * Text helpers for one-line quoting and unquoting of strings, for stepping through text line by
 * line, and for reading and writing whole files through the io layer. Missing folders are created
 * before a write.
 */
#include "platform/com/TextFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "platform/io/RegularFile.h"
#include "platform/io/SafeSave.h"

namespace kelm::com::detail {

namespace {
// "a/b/c" gives "a/b", "/x" gives "/", and a path with no slash gives ".".
std::string ParentDirectory(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    out += '"';
    return out;
}

// Accepts only the four escapes Quote produces. An unknown escape, a backslash at the end or a
// missing closing quote returns false. On success, pos is just past the closing quote.
bool Unquote(std::string_view text, std::size_t& pos, std::string* out) {
    if (pos >= text.size() || text[pos] != '"') return false;
    ++pos;
    out->clear();
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        if (pos >= text.size()) return false;
        switch (text[pos++]) {
        case '\\': out->push_back('\\'); break;
        case '"': out->push_back('"'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        default: return false;
        }
    }
    return false;
}

std::string_view NextLine(std::string_view text, std::size_t& pos) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // On a last line with no line break, pos ends one past text.size(), so loops that test pos <
    // size stop.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

HRESULT ReadTextFile(const std::string& path, std::size_t maxBytes, std::string* text) {
    int error = 0;
    switch (io::ReadRegularFile(path, maxBytes, text, nullptr, &error)) {
    case io::ReadStatus::Ok: return S_OK;
    // Only an open that fails with ENOENT counts as absent. Every other open failure and every
    // other read status gives E_FAIL.
    case io::ReadStatus::OpenFailed: return error == ENOENT ? S_FALSE : E_FAIL;
    default: return E_FAIL;
    }
}

void MakeParentDirectories(const std::string& path) {
    const std::string directory = ParentDirectory(path);
    std::size_t pos = 0;
    // For the folder "/a/b" this calls mkdir on "/a" and then on "/a/b". The results are not
    // checked, so folders that already exist are simply passed over.
    while (pos != std::string::npos) {
        pos = directory.find('/', pos + 1);
        const std::string partial = directory.substr(0, pos);
        if (!partial.empty()) ::mkdir(partial.c_str(), 0755);
    }
}

bool WriteFileAtomically(const std::string& path, std::string_view text) {
    MakeParentDirectories(path);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return io::SaveFileBytes(path, std::span<const std::uint8_t>(bytes, text.size())) == io::SaveStatus::Ok;
}

}  // namespace kelm::com::detail
