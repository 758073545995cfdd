#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/HResult.h"

namespace kelm::com {

// The class registry: keys named by backslash-separated paths as the
// platform names them ("CLSID\{...}\InprocServer32"), compared without case,
// holding string and DWORD values; the default value has the empty name.
//
// It lives in a text file of its own:
//   ; KELM registry
//   [CLSID\{...}\InprocServer32]
//   @="/usr/lib/libkelmpen.so"
//   "ThreadingModel"="Apartment"
//   [CLSID\{...}\MiscStatus]
//   "Flags"=dword:00020191
// Strings escape backslash, quote and line breaks as \\, \", \n and \r.
// Files are written whole to a temporary file in the same folder, synced
// and renamed over the old one, so a reader sees the old or the new file.
// A file that does not read as this format, is not a regular file or is
// larger than 1 MB is an error, never a crash; reading one never blocks.
class Registry {
public:
    // KELM_REGISTRY, else $XDG_DATA_HOME/kelm/registry, else
    // ~/.local/share/kelm/registry with the home from HOME or, without it,
    // from the password database. Only absolute paths count: a relative
    // KELM_REGISTRY names no registry, a relative XDG_DATA_HOME or HOME is
    // passed over. Empty when there is no registry: reading it gives an
    // empty registry, writing it fails.
    static std::string DefaultPath();

    // A missing file (or the empty path) is an empty registry.
    // REGDB_E_READREGDB for a file that cannot be read or is damaged (*out
    // is then left as it was).
    static HRESULT Load(const std::string& path, Registry* out);
    // The same registry, shared: the file is parsed again only once it
    // changed (its size, times or inode).
    static HRESULT Snapshot(const std::string& path, std::shared_ptr<const Registry>* out);
    static HRESULT Parse(std::string_view text, Registry* out);
    // REGDB_E_WRITEREGDB when the file cannot be written (or would be too
    // large to read back); the old file stays.
    HRESULT Save(const std::string& path) const;
    std::string ToText() const;

    // Loads the file, applies the change and saves it, holding a lock file
    // so that two processes changing the registry do not lose each other's
    // changes. The change's failure leaves the file as it was.
    static HRESULT Update(const std::string& path, const std::function<HRESULT(Registry&)>& change);

    // Creates the key and its missing parents. E_INVALIDARG for an empty
    // path or an empty part.
    HRESULT CreateKey(std::string_view path);
    bool KeyExists(std::string_view path) const;
    // Deletes the key with everything below it; REGDB_E_KEYMISSING if absent.
    HRESULT DeleteKey(std::string_view path);
    // The names of the keys directly below.
    std::vector<std::string> SubKeys(std::string_view path) const;

    // Setting creates the key. Getting: REGDB_E_KEYMISSING for a missing key
    // or value, DISP_E_TYPEMISMATCH for a value of the other type.
    HRESULT SetString(std::string_view path, std::string_view name, std::string_view value);
    HRESULT SetDword(std::string_view path, std::string_view name, std::uint32_t value);
    HRESULT GetString(std::string_view path, std::string_view name, std::string* value) const;
    HRESULT GetDword(std::string_view path, std::string_view name, std::uint32_t* value) const;
    HRESULT DeleteValue(std::string_view path, std::string_view name);

private:
    struct Value {
        std::string name;
        bool isDword = false;
        std::string text;
        std::uint32_t dword = 0;
    };
    struct Key {
        std::string path;                    // as first written
        std::map<std::string, Value> values;  // by folded name
    };

    Key* FindKey(std::string_view path);
    const Key* FindKey(std::string_view path) const;
    const Value* FindValue(std::string_view path, std::string_view name) const;
    HRESULT SetValue(std::string_view path, Value value);

    std::map<std::string, Key> m_keys;  // by folded path
};

}  // namespace kelm::com
