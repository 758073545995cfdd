/*
 * Holds the class registry in memory as keys sorted by case-folded path, converts it to and from
 * its text form, and finds, reads and writes the file that holds it. Readers go through Snapshot,
 * which keeps the last parsed file in one process-wide cache and parses again only when the file's
 * stamp changes; Load copies that snapshot so it can be changed. Update ties the steps together
 * under an exclusive lock on a side file: load, apply the change, then save by writing the whole
 * text anew.
 */
#include "platform/com/Registry.h"

#include "platform/com/TextFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/io/RegularFile.h"

namespace kelm::com {

using detail::Quote;
using detail::Unquote;

namespace {
// A registry of a few modules is a few kilobytes; one far larger is not ours.
constexpr std::size_t kMaxFileBytes = 1u << 20;
// ToText puts this first; Parse skips it as a comment line, as it does every line that starts with
// ';'.
constexpr std::string_view kHeader = "; KELM registry\n";

// Folds only ASCII letters, so the folded text has the length of the original; SubKeys relies on
// that to cut a written name at the folded prefix's length.
std::string Fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A path without empty parts, or nothing.
bool ValidPath(std::string_view path) {
    // Rejects leading, trailing and doubled backslashes, so each part between separators has text;
    // a line break could not be written inside one key line.
    if (path.empty() || path.front() == '\\' || path.back() == '\\') return false;
    return path.find("\\\\") == std::string_view::npos && path.find('\n') == std::string_view::npos &&
           path.find(']') == std::string_view::npos;
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// The home folder the password database gives the user; empty when it
// gives none or a relative one.
std::string HomeFromPasswordDatabase() {
    // sysconf may give no limit (-1), and then the buffer starts at 16 KB.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // ERANGE means the entry did not fit: the buffer doubles until the call stops reporting ERANGE
    // or reaches 1 MiB; found stays null when the user has no entry or the lookup fails.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    return found != nullptr && IsAbsolute(found->pw_dir) ? std::string(found->pw_dir) : std::string();
}

// The last registry parsed, while its file is unchanged. Creating objects
// reads the registry each time; parsing it each time would cost more than
// the creation.
struct CachedRegistry {
    std::mutex mutex;
    std::string path;
    io::FileStamp stamp;
    std::shared_ptr<const Registry> registry;
};

// A function-local static, built on first use; its mutex guards every field.
CachedRegistry& Cache() {
    static CachedRegistry cache;
    return cache;
}

}  // namespace

std::string Registry::DefaultPath() {
    // Only absolute paths: a registry found relative to the current folder
    // would let whoever owns that folder choose the modules a host loads.
    if (const char* explicitPath = std::getenv("KELM_REGISTRY"); explicitPath && *explicitPath) {
        // A set KELM_REGISTRY decides alone: a relative one gives no path rather than falling
        // back; only an unset or empty one moves on to XDG_DATA_HOME.
        return IsAbsolute(explicitPath) ? std::string(explicitPath) : std::string();
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); IsAbsolute(data)) {
        return std::string(data) + "/kelm/registry";
    }
    const char* home = std::getenv("HOME");
    const std::string homeFolder = IsAbsolute(home) ? std::string(home) : HomeFromPasswordDatabase();
    return homeFolder.empty() ? std::string() : homeFolder + "/.local/share/kelm/registry";
}

HRESULT Registry::Parse(std::string_view text, Registry* out) {
    try {
        // Builds into a local registry and moves it to *out only after the whole text parsed, so
        // any error leaves *out untouched.
        Registry parsed;
        std::string current;
        bool inKey = false;
        std::size_t lineStart = 0;
        while (lineStart < text.size()) {
            const std::string_view line = detail::NextLine(text, lineStart);
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[') {
                // A header line must end in ']'; the path between the brackets then goes through
                // ValidPath, so "[]" is rejected.
                if (line.back() != ']') return REGDB_E_READREGDB;
                current = std::string(line.substr(1, line.size() - 2));
                if (!ValidPath(current)) return REGDB_E_READREGDB;
                // Creating the key here keeps a header with no values as an empty key.
                parsed.CreateKey(current);
                inKey = true;
                continue;
            }
            // A value line before any header has no key to belong to.
            if (!inKey) return REGDB_E_READREGDB;
            std::size_t pos = 0;
            std::string name;
            // '@' names the default value, whose name stays empty; otherwise the name is a quoted
            // string, and pos then points past it for the '=' check.
            if (line.front() == '@') {
                pos = 1;
            } else if (!Unquote(line, pos, &name)) {
                return REGDB_E_READREGDB;
            }
            if (pos >= line.size() || line[pos] != '=') return REGDB_E_READREGDB;
            ++pos;
            const std::string_view rest = line.substr(pos);
            if (rest.starts_with("dword:")) {
                const std::string_view digits = rest.substr(6);
                std::uint32_t value = 0;
                const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
                // Exactly eight hex digits with nothing after them: "dword:00020191" passes,
                // "dword:20191" and "dword:00020191 " fail.
                if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.size() != 8) {
                    return REGDB_E_READREGDB;
                }
                // SetDword and SetString fail here only for a name holding a line break, which an
                // escaped name can carry.
                if (FAILED(parsed.SetDword(current, name, value))) return REGDB_E_READREGDB;
            } else {
                std::string value;
                // A string value must be quoted and end the line.
                if (!Unquote(line, pos, &value) || pos != line.size()) return REGDB_E_READREGDB;
                if (FAILED(parsed.SetString(current, name, value))) return REGDB_E_READREGDB;
            }
        }
        *out = std::move(parsed);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Registry::Snapshot(const std::string& path, std::shared_ptr<const Registry>* out) {
    try {
        if (path.empty()) {
            *out = std::make_shared<const Registry>();
            return S_OK;
        }
        CachedRegistry& cache = Cache();
        std::lock_guard lock(cache.mutex);
        // A hit needs the same path and a file whose stamp still matches; if the stamp cannot be
        // read the file is read and parsed again.
        if (cache.registry && cache.path == path) {
            const std::optional<io::FileStamp> now = io::StampOf(path);
            if (now && *now == cache.stamp) {
                *out = cache.registry;
                return S_OK;
            }
        }
        std::string text;
        io::FileStamp stamp;
        int error = 0;
        const io::ReadStatus status = io::ReadRegularFile(path, kMaxFileBytes, &text, &stamp, &error);
        // A file that does not exist is an empty registry and is not cached; any other status than
        // Ok is an error.
        if (status == io::ReadStatus::OpenFailed && error == ENOENT) {
            *out = std::make_shared<const Registry>();
            return S_OK;
        }
        if (status != io::ReadStatus::Ok) return REGDB_E_READREGDB;
        auto parsed = std::make_shared<Registry>();
        const HRESULT hr = Parse(text, parsed.get());
        // A damaged file leaves the cache as it was, so a later call reads and parses it again.
        if (FAILED(hr)) return hr;
        // The cache holds one path only, so callers alternating between two paths parse on each
        // call.
        cache.path = path;
        cache.stamp = stamp;
        cache.registry = std::move(parsed);
        *out = cache.registry;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Registry::Load(const std::string& path, Registry* out) {
    std::shared_ptr<const Registry> registry;
    const HRESULT hr = Snapshot(path, &registry);
    if (FAILED(hr)) return hr;
    // The copy lets the caller change its registry while the cached snapshot, shared with other
    // readers, stays as parsed.
    try {
        *out = *registry;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

std::string Registry::ToText() const {
    std::string text(kHeader);
    // Keys come out in folded-path order, each under the path as first written, and its values in
    // folded-name order.
    for (const auto& [folded, key] : m_keys) {
        text += "[" + key.path + "]\n";
        for (const auto& [foldedName, value] : key.values) {
            text += value.name.empty() ? "@" : Quote(value.name);
            text += '=';
            if (value.isDword) {
                char digits[9];
                // Zero-padded to the eight digits Parse requires: 0x20191 becomes 00020191.
                std::snprintf(digits, sizeof digits, "%08x", value.dword);
                text += "dword:";
                text += digits;
            } else {
                text += Quote(value.text);
            }
            text += '\n';
        }
    }
    return text;
}

HRESULT Registry::Save(const std::string& path) const {
    if (path.empty()) return REGDB_E_WRITEREGDB;
    try {
        const std::string text = ToText();
        // What could not be read back is not written.
        if (text.size() > kMaxFileBytes) return REGDB_E_WRITEREGDB;
        return detail::WriteFileAtomically(path, text) ? S_OK : REGDB_E_WRITEREGDB;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Registry::Update(const std::string& path, const std::function<HRESULT(Registry&)>& change) {
    if (path.empty()) return REGDB_E_WRITEREGDB;
    // Nothing, not even the lock, goes beside what is not a registry file.
    struct stat info {};
    // A path that exists but is a directory or device fails before any parent folder or lock file
    // is made; a missing path goes on.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return REGDB_E_READREGDB;
    detail::MakeParentDirectories(path);
    const std::string lockPath = path + ".lock";
    // The lock lives in a separate file so the registry itself can be replaced by rename while the
    // lock is held.
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock >= 0) {
        // A signal interrupting the wait retries it.
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    Registry registry;
    // Loading after taking the lock sees every change a previous holder saved.
    HRESULT hr = Load(path, &registry);
    if (SUCCEEDED(hr)) {
        try {
            // Exceptions from the change become HRESULTs so control still reaches the close below;
            // any failure skips the save.
            hr = change(registry);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        } catch (...) {
            hr = E_UNEXPECTED;
        }
    }
    if (SUCCEEDED(hr)) {
        const HRESULT saved = registry.Save(path);
        if (FAILED(saved)) hr = saved;
    }
    // Closing the descriptor releases the flock; the lock file itself is left in place.
    if (lock >= 0) ::close(lock);
    return hr;
}

Registry::Key* Registry::FindKey(std::string_view path) {
    const auto it = m_keys.find(Fold(path));
    return it == m_keys.end() ? nullptr : &it->second;
}

const Registry::Key* Registry::FindKey(std::string_view path) const {
    const auto it = m_keys.find(Fold(path));
    return it == m_keys.end() ? nullptr : &it->second;
}

HRESULT Registry::CreateKey(std::string_view path) {
    if (!ValidPath(path)) return E_INVALIDARG;
    std::size_t end = 0;
    while (end != std::string_view::npos) {
        // Each pass takes the prefix up to the next backslash, the last pass the whole path: A\B\C
        // makes A, A\B and A\B\C.
        end = path.find('\\', end + 1);
        const std::string_view prefix = path.substr(0, end);
        std::string folded = Fold(prefix);
        // An existing key, found by its folded path, keeps the case it was first written with.
        if (m_keys.find(folded) == m_keys.end()) m_keys.emplace(std::move(folded), Key{std::string(prefix), {}});
    }
    return S_OK;
}

bool Registry::KeyExists(std::string_view path) const { return FindKey(path) != nullptr; }

HRESULT Registry::DeleteKey(std::string_view path) {
    const std::string folded = Fold(path);
    const auto it = m_keys.find(folded);
    if (it == m_keys.end()) return REGDB_E_KEYMISSING;
    m_keys.erase(it);
    // Keys below sort together after the prefix; siblings such as "a-b" may
    // sort between the key and its children, so look from the prefix itself.
    const std::string prefix = folded + "\\";
    auto first = m_keys.lower_bound(prefix);
    auto last = first;
    while (last != m_keys.end() && last->first.starts_with(prefix)) ++last;
    m_keys.erase(first, last);
    return S_OK;
}

std::vector<std::string> Registry::SubKeys(std::string_view path) const {
    std::vector<std::string> names;
    const std::string prefix = Fold(path) + "\\";
    // Every key below starts with the folded prefix and they sort together from it; only those
    // with no further backslash are direct children.
    for (auto it = m_keys.lower_bound(prefix); it != m_keys.end() && it->first.starts_with(prefix); ++it) {
        const std::string_view rest = std::string_view(it->first).substr(prefix.size());
        // Gives the child's name in the case it was first written.
        if (rest.find('\\') == std::string_view::npos) names.push_back(it->second.path.substr(prefix.size()));
    }
    return names;
}

HRESULT Registry::SetValue(std::string_view path, Value value) {
    // Creating the key also validates the path.
    const HRESULT hr = CreateKey(path);
    if (FAILED(hr)) return hr;
    if (value.name.find('\n') != std::string::npos) return E_INVALIDARG;
    Key* key = FindKey(path);
    // The map key is the folded name while Value keeps the name as given; setting a name again in
    // any case replaces the value and its spelling.
    key->values[Fold(value.name)] = std::move(value);
    return S_OK;
}

HRESULT Registry::SetString(std::string_view path, std::string_view name, std::string_view value) {
    return SetValue(path, Value{std::string(name), false, std::string(value), 0});
}

HRESULT Registry::SetDword(std::string_view path, std::string_view name, std::uint32_t value) {
    return SetValue(path, Value{std::string(name), true, {}, value});
}

const Registry::Value* Registry::FindValue(std::string_view path, std::string_view name) const {
    const Key* key = FindKey(path);
    if (!key) return nullptr;
    const auto it = key->values.find(Fold(name));
    return it == key->values.end() ? nullptr : &it->second;
}

HRESULT Registry::GetString(std::string_view path, std::string_view name, std::string* value) const {
    const Value* v = FindValue(path, name);
    if (!v) return REGDB_E_KEYMISSING;
    // Types never convert: a DWORD is not read as a string nor the reverse.
    if (v->isDword) return DISP_E_TYPEMISMATCH;
    *value = v->text;
    return S_OK;
}

HRESULT Registry::GetDword(std::string_view path, std::string_view name, std::uint32_t* value) const {
    const Value* v = FindValue(path, name);
    if (!v) return REGDB_E_KEYMISSING;
    if (!v->isDword) return DISP_E_TYPEMISMATCH;
    *value = v->dword;
    return S_OK;
}

HRESULT Registry::DeleteValue(std::string_view path, std::string_view name) {
    Key* key = FindKey(path);
    // A missing key and a missing value both give REGDB_E_KEYMISSING.
    if (!key || key->values.erase(Fold(name)) == 0) return REGDB_E_KEYMISSING;
    return S_OK;
}

}  // namespace kelm::com
