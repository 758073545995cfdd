/*
 * Keeps one process-wide table of names that NamedMark handles open and close under a single lock.
 * Each name maps to an id counted up from 1, and each id maps to an entry holding the name and its
 * count of open handles. A name leaves both maps when that count reaches zero, and id 0 is never
 * handed out, so it can mark a closed handle.
 */
#include "control/NamedMark.h"

#include <map>
#include <mutex>
#include <string>

namespace kelm {

namespace {

class NameTable {
public:
    std::uint64_t Open(std::string_view name, bool* alreadyExisted) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_ids.find(name);
        if (found != m_ids.end()) {
            ++m_entries.at(found->second).handles;
            *alreadyExisted = true;
            return found->second;
        }
        const std::uint64_t id = ++m_lastId;
        const auto named = m_ids.emplace(std::string(name), id).first;
        // If the second insert throws, the name is taken back out so the two maps stay matched;
        // the spent id is not reused.
        try {
            m_entries.emplace(id, Entry{named->first, 1});
        } catch (...) {
            m_ids.erase(named);
            throw;
        }
        *alreadyExisted = false;
        return id;
    }

    void Close(std::uint64_t id) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_entries.find(id);
        // An unknown id does nothing; otherwise, e.g., two handles on a name drop to one and keep
        // it, and the last close removes it.
        if (found == m_entries.end() || --found->second.handles > 0) return;
        m_ids.erase(found->second.name);
        m_entries.erase(found);
    }

    bool Exists(std::string_view name) {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_ids.find(name) != m_ids.end();
    }

private:
    struct Entry {
        std::string name;
        int handles;
    };

    std::mutex m_lock;
    // std::less<> lets a string_view look up a name without building a string.
    std::map<std::string, std::uint64_t, std::less<>> m_ids;
    std::map<std::uint64_t, Entry> m_entries;
    std::uint64_t m_lastId = 0;
};

// Never destroyed, so that handles closed by static destructors still find it.
NameTable& Table() {
    static NameTable* const table = new NameTable;
    return *table;
}

}  // namespace

NamedMark& NamedMark::operator=(NamedMark&& other) noexcept {
    if (this != &other) {
        Close();
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

NamedMark NamedMark::Create(std::string_view name, bool* alreadyExisted) noexcept {
    bool existed = false;
    std::uint64_t id = 0;
    try {
        id = Table().Open(name, &existed);
    } catch (...) {
        existed = false;
    }
    if (alreadyExisted != nullptr) *alreadyExisted = existed;
    return NamedMark(id);
}

bool NamedMark::Exists(std::string_view name) { return Table().Exists(name); }

void NamedMark::Close() noexcept {
    if (m_id == 0) return;
    Table().Close(m_id);
    m_id = 0;
}

}  // namespace kelm
