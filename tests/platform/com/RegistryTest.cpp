/*
 * Tests Registry, a text file of bracketed keys with quoted or dword values. The tests cover
 * in-memory edits, the text round trip, loading, all-or-nothing Update, default path resolution
 * and cached snapshots. RegistryFile gives each test a fresh temporary folder and places the
 * registry path one folder below it, so Save and Update must create that folder. ScopedEnvironment
 * sets and restores the variables DefaultPath reads. Failed loads are checked to leave the target
 * registry untouched, and refused saves to leave the file as it was.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <string>

#include "platform/com/Registry.h"

namespace kelm::com {
namespace {

// A fresh folder for each test, removed afterwards.
class RegistryFile : public ::testing::Test {
protected:
    // mkdtemp rewrites the XXXXXX in place, so pattern must be a writable array. The sub folder is
    // not made here, so each test starts with neither folder nor file.
    void SetUp() override {
        char pattern[] = "/tmp/kelm-registry-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_path = m_dir + "/sub/registry";
    }
    // The path is quoted for the shell; mkdtemp names contain no quote, so rm sees a single path.
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }
    void Write(const std::string& text) {
        ::mkdir((m_dir + "/sub").c_str(), 0755);
        // The mkdir above fails harmlessly once the folder exists, and the stream truncates any
        // earlier text.
        std::ofstream(m_path, std::ios::binary) << text;
    }
    // Counts entries whose names do not start with a dot, which skips . and .. as well as hidden
    // files; a missing folder counts 0.
    int FilesInFolder() {
        int n = 0;
        if (DIR* d = ::opendir((m_dir + "/sub").c_str())) {
            while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
            ::closedir(d);
        }
        return n;
    }
    std::string m_dir;
    std::string m_path;
};

TEST_F(RegistryFile, KeysAndValuesRoundTripThroughTheFile) {
    Registry r;
    // The default value (empty name) holds quotes, a backslash and a newline, all of which the
    // file format must escape and restore.
    ASSERT_EQ(r.SetString("CLSID\\{A}\\InprocServer32", "", "/lib/x \"quoted\" \\ back\nslash"), S_OK);
    ASSERT_EQ(r.SetString("CLSID\\{A}\\InprocServer32", "ThreadingModel", "Apartment"), S_OK);
    ASSERT_EQ(r.SetDword("CLSID\\{A}", "Flags", 0x20191), S_OK);
    // A non-ASCII value must survive the file unchanged.
    ASSERT_EQ(r.SetString("Component Categories\\{C}", "409", "控件"), S_OK);
    // The sub folder does not exist yet, so Save must create it. Exactly one file afterwards shows
    // no temporary file was left beside the registry.
    ASSERT_EQ(r.Save(m_path), S_OK);
    EXPECT_EQ(FilesInFolder(), 1);

    Registry back;
    ASSERT_EQ(Registry::Load(m_path, &back), S_OK);
    // Equal ToText output shows a save followed by a load loses nothing.
    EXPECT_EQ(back.ToText(), r.ToText());
    std::string text;
    // Key paths match regardless of case, and so do value names, as "flags" shows below.
    EXPECT_EQ(back.GetString("clsid\\{a}\\INPROCSERVER32", "", &text), S_OK);
    EXPECT_EQ(text, "/lib/x \"quoted\" \\ back\nslash");
    std::uint32_t flags = 0;
    EXPECT_EQ(back.GetDword("CLSID\\{A}", "flags", &flags), S_OK);
    EXPECT_EQ(flags, 0x20191u);
    // Reading a dword as a string is a type mismatch, not a missing value.
    EXPECT_EQ(back.GetString("CLSID\\{A}", "Flags", &text), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(back.GetString("CLSID\\{B}", "", &text), REGDB_E_KEYMISSING);
    EXPECT_TRUE(back.KeyExists("CLSID"));
    // SubKeys lists only direct children, spelled as they were stored.
    EXPECT_EQ(back.SubKeys("CLSID\\{A}"), std::vector<std::string>{"InprocServer32"});
}

TEST_F(RegistryFile, DeletingAKeyTakesItsWholeSubtreeAndNothingElse) {
    Registry r;
    // B-sibling shares the text prefix of B, so deleting A\B must match whole path components.
    // Deleting it must also take the value set on A\B.
    r.CreateKey("A\\B\\C");
    r.CreateKey("A\\B-sibling");
    r.CreateKey("A\\B\\D");
    r.SetString("A\\B", "v", "x");
    EXPECT_EQ(r.DeleteKey("a\\b"), S_OK);
    EXPECT_FALSE(r.KeyExists("A\\B\\C"));
    EXPECT_FALSE(r.KeyExists("A\\B\\D"));
    EXPECT_TRUE(r.KeyExists("A\\B-sibling"));
    // A second delete of the same key reports it missing.
    EXPECT_EQ(r.DeleteKey("A\\B"), REGDB_E_KEYMISSING);
    // A path with an empty component (two backslashes in a row), or an empty path, is invalid.
    EXPECT_EQ(r.CreateKey("A\\\\B"), E_INVALIDARG);
    EXPECT_EQ(r.CreateKey(""), E_INVALIDARG);
}

TEST_F(RegistryFile, AMissingFileIsEmptyAndADamagedOneIsAnError) {
    Registry r;
    // A missing file loads as an empty registry and reports S_OK.
    EXPECT_EQ(Registry::Load(m_path, &r), S_OK);
    EXPECT_FALSE(r.KeyExists("CLSID"));

    // Each text breaks one rule. In order: a value before any key, a key with no closing bracket,
    // a string with no closing quote, an unquoted name, a three-digit dword, non-hex digits, an
    // unknown escape, text after a value, and an empty key component.
    const char* damaged[] = {
        "@=\"value before any key\"\n",
        "[unterminated\n",
        "[A]\n\"name\"=\"no end\n",
        "[A]\nname=\"unquoted name\"\n",
        "[A]\n@=dword:123\n",
        "[A]\n@=dword:zzzzzzzz\n",
        "[A]\n@=\"bad escape \\q\"\n",
        "[A]\n@=\"trailing\" junk\n",
        "[A\\\\B]\n",
    };
    // Seeding r before the loop lets each failed Load show that it left its output registry
    // unchanged.
    r.SetString("Keep", "", "me");
    for (const char* text : damaged) {
        Write(text);
        EXPECT_EQ(Registry::Load(m_path, &r), REGDB_E_READREGDB) << text;
        EXPECT_TRUE(r.KeyExists("Keep"));
    }
    // Comment lines, blank lines and CRLF line endings are all accepted.
    Write("; comment\r\n\r\n[A]\r\n@=\"crlf\"\r\n");
    EXPECT_EQ(Registry::Load(m_path, &r), S_OK);
    std::string text;
    EXPECT_EQ(r.GetString("A", "", &text), S_OK);
    EXPECT_EQ(text, "crlf");
}

TEST_F(RegistryFile, UpdateAppliesAChangeOrLeavesTheFileAlone) {
    // Update loads the file, runs the change, and saves only if the change succeeds. Here the file
    // and its folder do not exist yet, so Update starts from an empty registry and creates both.
    ASSERT_EQ(Registry::Update(m_path, [](Registry& r) { return r.SetString("K", "a", "1"); }), S_OK);
    // The change returns E_FAIL after setting 2, so nothing is saved and the file keeps 1.
    EXPECT_EQ(Registry::Update(m_path, [](Registry& r) {
                  r.SetString("K", "a", "2");
                  return E_FAIL;
              }),
              E_FAIL);
    Registry r;
    ASSERT_EQ(Registry::Load(m_path, &r), S_OK);
    std::string value;
    r.GetString("K", "a", &value);
    EXPECT_EQ(value, "1");
}

TEST_F(RegistryFile, AnUpdateKeepsALinkedRegistryAndItsMode) {
    // A registry kept elsewhere and linked into place, readable by its owner only.
    Write("");
    // The file is moved away, made owner-only, and linked back, so m_path becomes a symlink to a
    // 0600 file.
    const std::string target = m_dir + "/kept";
    ASSERT_EQ(::rename(m_path.c_str(), target.c_str()), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(target.c_str(), m_path.c_str()), 0);
    // Update must write through the link: afterwards m_path is still a link, and the kept file
    // still has mode 0600 and holds the new value.
    ASSERT_EQ(Registry::Update(m_path, [](Registry& r) { return r.SetString("K", "a", "1"); }), S_OK);
    struct stat link {};
    ASSERT_EQ(::lstat(m_path.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    struct stat kept {};
    ASSERT_EQ(::stat(target.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 0777, 0600u);
    Registry r;
    ASSERT_EQ(Registry::Load(target, &r), S_OK);
    std::string value;
    r.GetString("K", "a", &value);
    EXPECT_EQ(value, "1");
}

// Sets or unsets environment variables for the scope, and puts them back.
class ScopedEnvironment {
public:
    // Each variable's earlier value, or its absence, is saved before it is changed; a null value
    // unsets the variable.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value) {
                ::setenv(name, value, 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    // Restores in reverse order, so a name listed twice ends at the value it had before the first
    // change.
    ~ScopedEnvironment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first, it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first);
            }
        }
    }

private:
    // Keeps the name pointers as given, so the names passed in must outlive the object, as string
    // literals do.
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST(Registry, PathComesFromTheEnvironmentAndIsNeverRelative) {
    struct Case {
        const char* registry;
        const char* dataHome;
        const char* home;
        const char* expected;  // null: the password database's home
    };
    // A non-empty absolute KELM_REGISTRY is used as given. Otherwise an absolute XDG_DATA_HOME
    // gives <dir>/kelm/registry, and otherwise HOME gives <home>/.local/share/kelm/registry, an
    // empty or relative variable being skipped each time. A relative KELM_REGISTRY yields an empty
    // path rather than a fallback.
    const Case cases[] = {
        {"/x/registry", "/data", "/home/u", "/x/registry"},
        {nullptr, "/data", "/home/u", "/data/kelm/registry"},
        {"", "/data", "/home/u", "/data/kelm/registry"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/kelm/registry"},
        {nullptr, "data", "/home/u", "/home/u/.local/share/kelm/registry"},
        {nullptr, "", "/home/u", "/home/u/.local/share/kelm/registry"},
        {"registry", "/data", "/home/u", ""},  // a relative KELM_REGISTRY names none
        {"./registry", nullptr, nullptr, ""},
        {nullptr, nullptr, nullptr, nullptr},
        {nullptr, nullptr, "", nullptr},
        {nullptr, "data", ".", nullptr},
    };
    for (const Case& c : cases) {
        // Each case sets all three variables, unsetting those given as null, and restores them at
        // the end of the iteration.
        const ScopedEnvironment environment{{"KELM_REGISTRY", c.registry}, {"XDG_DATA_HOME", c.dataHome}, {"HOME", c.home}};
        const std::string path = Registry::DefaultPath();
        // The label names the inputs of a failing case, with "-" for an unset variable.
        const std::string label = std::string(c.registry ? c.registry : "-") + " " + (c.dataHome ? c.dataHome : "-") +
                                  " " + (c.home ? c.home : "-");
        if (c.expected != nullptr) {
            EXPECT_EQ(path, c.expected) << label;
        } else {
            // This user's home, whatever it is, but never a relative path.
            EXPECT_TRUE(path.empty() || (path.front() == '/' && path.ends_with("/.local/share/kelm/registry")))
                << label << ": " << path;
        }
    }
}

// With no path, loading succeeds with no keys, while Save and Update fail with REGDB_E_WRITEREGDB;
// Update fails without ever running its change.
TEST(Registry, NoRegistryReadsEmptyAndCannotBeWritten) {
    Registry r;
    EXPECT_EQ(Registry::Load("", &r), S_OK);
    EXPECT_FALSE(r.KeyExists("CLSID"));
    EXPECT_EQ(r.Save(""), REGDB_E_WRITEREGDB);
    bool changed = false;
    EXPECT_EQ(Registry::Update("", [&](Registry&) {
                  changed = true;
                  return S_OK;
              }),
              REGDB_E_WRITEREGDB);
    EXPECT_FALSE(changed);
}

TEST_F(RegistryFile, AParsedRegistryIsKeptUntilItsFileChanges) {
    Write("[A]\n@=\"one\"\n");
    std::shared_ptr<const Registry> first;
    ASSERT_EQ(Registry::Snapshot(m_path, &first), S_OK);
    std::shared_ptr<const Registry> again;
    ASSERT_EQ(Registry::Snapshot(m_path, &again), S_OK);
    EXPECT_EQ(again.get(), first.get());  // not parsed again

    // Reads the default value of A through a fresh snapshot; the text stays empty if there is no
    // snapshot or no such value.
    auto valueOf = [&]() {
        std::shared_ptr<const Registry> now;
        EXPECT_EQ(Registry::Snapshot(m_path, &now), S_OK);
        std::string text;
        if (now) now->GetString("A", "", &text);
        return text;
    };
    // Sets access and modification times to one value, so the test decides exactly what the cache
    // sees.
    auto setTimes = [&](const std::string& path, const timespec& time) {
        const timespec times[2] = {time, time};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    // Rewritten in place to the same size, a second later.
    struct stat before {};
    ASSERT_EQ(::stat(m_path.c_str(), &before), 0);
    Write("[A]\n@=\"two\"\n");
    // The new text is the same size as the old, so only the modification time, one second later,
    // shows the file changed.
    setTimes(m_path, timespec{before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec});
    EXPECT_EQ(valueOf(), "two");
    // Replaced by another file of the same size and times: another inode.
    ASSERT_EQ(::stat(m_path.c_str(), &before), 0);
    const std::string other = m_dir + "/sub/other";
    std::ofstream(other, std::ios::binary) << "[A]\n@=\"six\"\n";
    // Times are set before the rename, which keeps them, so the replacement matches the old file
    // in everything but its inode.
    setTimes(other, before.st_mtim);
    ASSERT_EQ(::rename(other.c_str(), m_path.c_str()), 0);
    EXPECT_EQ(valueOf(), "six");
    // Saved through the registry.
    ASSERT_EQ(Registry::Update(m_path, [](Registry& r) { return r.SetString("A", "", "seven"); }), S_OK);
    // A save made through Update must also be picked up by the next snapshot.
    EXPECT_EQ(valueOf(), "seven");
    // Removed: empty again.
    ASSERT_EQ(::unlink(m_path.c_str()), 0);
    EXPECT_EQ(valueOf(), "");
}

TEST_F(RegistryFile, ARegistryOverOneMegabyteIsRefusedAsDamaged) {
    // Valid text either side of the cap.
    auto registryOf = [](std::size_t bytes) {
        std::string text = "[A]\n";
        int n = 0;
        while (text.size() < bytes) text += "\"v" + std::to_string(n++) + "\"=\"x\"\n";
        // Cuts at the last complete line that ends within the byte count, so the text stays valid
        // and is at most that long. Each line is one value, 9 bytes for "v0"="x" plus its newline,
        // and grows as the numbers get longer.
        return text.substr(0, text.rfind('\n', bytes - 1) + 1);
    };
    // 1u << 20 is 1,048,576 bytes, the cap named in the test's title.
    const std::string fits = registryOf(1u << 20);
    ASSERT_LE(fits.size(), 1u << 20);
    Write(fits);
    Registry r;
    EXPECT_EQ(Registry::Load(m_path, &r), S_OK);
    EXPECT_TRUE(r.KeyExists("A"));

    // One more key is expected to take the text past the cap. The load is refused as damaged, and
    // kept is left as it was.
    Write(fits + "[B]\n");
    Registry kept;
    kept.SetString("Keep", "", "me");
    EXPECT_EQ(Registry::Load(m_path, &kept), REGDB_E_READREGDB);
    EXPECT_TRUE(kept.KeyExists("Keep"));
    // Nor is one written that could not be read back: the file stays as it was.
    Write("[Old]\n");
    Registry large;
    ASSERT_EQ(Registry::Parse(fits, &large), S_OK);
    // Another 4096 bytes push the text past the cap, so Save must refuse to write it.
    large.SetString("B", "", std::string(4096, 'b'));
    EXPECT_EQ(large.Save(m_path), REGDB_E_WRITEREGDB);
    // Update must refuse a change that grows the registry past the cap (a 2 MiB value), again
    // without touching the file.
    EXPECT_EQ(Registry::Update(m_path,
                               [](Registry& u) { return u.SetString("B", "", std::string(2u << 20, 'b')); }),
              REGDB_E_WRITEREGDB);
    // The file still holds only [Old].
    ASSERT_EQ(Registry::Load(m_path, &r), S_OK);
    EXPECT_TRUE(r.KeyExists("Old"));
    EXPECT_FALSE(r.KeyExists("B"));
}

TEST_F(RegistryFile, AnythingButARegularFileIsRefusedWithoutBlocking) {
    ::mkdir((m_dir + "/sub").c_str(), 0755);
    const std::string fifo = m_dir + "/sub/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // An ordinary open of a FIFO blocks until a writer appears, and the folder and the two devices
    // are not regular files; each must be refused.
    for (const std::string& path : {fifo, m_dir + "/sub", std::string("/dev/null"), std::string("/dev/zero")}) {
        // Each load runs on its own thread, so a blocking open shows up as a timeout instead of
        // hanging the test.
        auto loading = std::async(std::launch::async, [&] {
            Registry r;
            return Registry::Load(path, &r);
        });
        if (loading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Give the blocked open its peer, so the test can end.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            ADD_FAILURE() << "reading " << path << " blocked";
        }
        // get waits for the load to finish, which the writer opened above makes possible if it had
        // blocked.
        EXPECT_EQ(loading.get(), REGDB_E_READREGDB) << path;
    }
    // Nor does a change write through one.
    for (const std::string& path : {fifo, m_dir + "/sub"}) {
        // Update reports the read failure and so never saves.
        EXPECT_EQ(Registry::Update(path, [](Registry& r) { return r.SetString("A", "", "x"); }), REGDB_E_READREGDB)
            << path;
    }
    // The FIFO is still a FIFO, so no update replaced it with a regular file.
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
}  // namespace kelm::com
