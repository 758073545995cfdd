#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/com/Registry.h"

namespace kelm::com {
namespace {

// A fresh folder for each test, removed afterwards.
class RegistryFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelm-registry-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_path = m_dir + "/sub/registry";
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }
    void Write(const std::string& text) {
        ::mkdir((m_dir + "/sub").c_str(), 0755);
        std::ofstream(m_path, std::ios::binary) << text;
    }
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
    ASSERT_EQ(r.SetString("CLSID\\{A}\\InprocServer32", "", "/lib/x \"quoted\" \\ back\nslash"), S_OK);
    ASSERT_EQ(r.SetString("CLSID\\{A}\\InprocServer32", "ThreadingModel", "Apartment"), S_OK);
    ASSERT_EQ(r.SetDword("CLSID\\{A}", "Flags", 0x20191), S_OK);
    ASSERT_EQ(r.SetString("Component Categories\\{C}", "409", "控件"), S_OK);
    ASSERT_EQ(r.Save(m_path), S_OK);
    EXPECT_EQ(FilesInFolder(), 1);

    Registry back;
    ASSERT_EQ(Registry::Load(m_path, &back), S_OK);
    EXPECT_EQ(back.ToText(), r.ToText());
    std::string text;
    EXPECT_EQ(back.GetString("clsid\\{a}\\INPROCSERVER32", "", &text), S_OK);
    EXPECT_EQ(text, "/lib/x \"quoted\" \\ back\nslash");
    std::uint32_t flags = 0;
    EXPECT_EQ(back.GetDword("CLSID\\{A}", "flags", &flags), S_OK);
    EXPECT_EQ(flags, 0x20191u);
    EXPECT_EQ(back.GetString("CLSID\\{A}", "Flags", &text), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(back.GetString("CLSID\\{B}", "", &text), REGDB_E_KEYMISSING);
    EXPECT_TRUE(back.KeyExists("CLSID"));
    EXPECT_EQ(back.SubKeys("CLSID\\{A}"), std::vector<std::string>{"InprocServer32"});
}

TEST_F(RegistryFile, DeletingAKeyTakesItsWholeSubtreeAndNothingElse) {
    Registry r;
    r.CreateKey("A\\B\\C");
    r.CreateKey("A\\B-sibling");
    r.CreateKey("A\\B\\D");
    r.SetString("A\\B", "v", "x");
    EXPECT_EQ(r.DeleteKey("a\\b"), S_OK);
    EXPECT_FALSE(r.KeyExists("A\\B\\C"));
    EXPECT_FALSE(r.KeyExists("A\\B\\D"));
    EXPECT_TRUE(r.KeyExists("A\\B-sibling"));
    EXPECT_EQ(r.DeleteKey("A\\B"), REGDB_E_KEYMISSING);
    EXPECT_EQ(r.CreateKey("A\\\\B"), E_INVALIDARG);
    EXPECT_EQ(r.CreateKey(""), E_INVALIDARG);
}

TEST_F(RegistryFile, AMissingFileIsEmptyAndADamagedOneIsAnError) {
    Registry r;
    EXPECT_EQ(Registry::Load(m_path, &r), S_OK);
    EXPECT_FALSE(r.KeyExists("CLSID"));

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
    r.SetString("Keep", "", "me");
    for (const char* text : damaged) {
        Write(text);
        EXPECT_EQ(Registry::Load(m_path, &r), REGDB_E_READREGDB) << text;
        EXPECT_TRUE(r.KeyExists("Keep"));
    }
    Write("; comment\r\n\r\n[A]\r\n@=\"crlf\"\r\n");
    EXPECT_EQ(Registry::Load(m_path, &r), S_OK);
    std::string text;
    EXPECT_EQ(r.GetString("A", "", &text), S_OK);
    EXPECT_EQ(text, "crlf");
}

TEST_F(RegistryFile, UpdateAppliesAChangeOrLeavesTheFileAlone) {
    ASSERT_EQ(Registry::Update(m_path, [](Registry& r) { return r.SetString("K", "a", "1"); }), S_OK);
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

TEST(Registry, PathComesFromTheEnvironment) {
    const char* saved = std::getenv("KELM_REGISTRY");
    const std::string keep = saved ? saved : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("KELM_REGISTRY", "/x/registry", 1);
    EXPECT_EQ(Registry::DefaultPath(), "/x/registry");
    ::unsetenv("KELM_REGISTRY");
    ::setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(Registry::DefaultPath(), "/data/kelm/registry");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(Registry::DefaultPath(), "/home/u/.local/share/kelm/registry");
    ::setenv("HOME", home.c_str(), 1);
    if (saved) ::setenv("KELM_REGISTRY", keep.c_str(), 1);
}

}  // namespace
}  // namespace kelm::com
