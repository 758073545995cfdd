/*
 * Tests the location helpers: how text is classified as a plain path or a kind of URL, how a file
 * URL is turned into a local path, and which local files can be read. The first two tests walk a
 * table of inputs with their expected answers. The third builds a folder holding an empty file and
 * a pipe, then removes it.
 */
#include "platform/net/Location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace kelm::net {
namespace {

// The table shows that schemes match in any case ("File:", "HTTPS:"). Text counts as a plain path
// when it is empty, starts with a digit, or has a one-letter prefix such as a drive letter.
TEST(Location, ClassifiesPathsAndUrls) {
    struct Case {
        const char* text;
        LocationKind kind;
    };
    const Case cases[] = {
        {"/home/user/image.png", LocationKind::Path},
        {"image.png", LocationKind::Path},
        {"C:\\images\\a.png", LocationKind::Path},
        {"", LocationKind::Path},
        {"1http://x", LocationKind::Path},
        {"file:///tmp/a.png", LocationKind::FileUrl},
        {"File:/tmp/a.png", LocationKind::FileUrl},
        {"http://127.0.0.1/a.png", LocationKind::HttpUrl},
        {"HTTPS://example.invalid/", LocationKind::HttpUrl},
        {"ftp://127.0.0.1/a.png", LocationKind::UnsupportedUrl},
        {"data:image/png;base64,AA", LocationKind::UnsupportedUrl},
        {"svn+ssh://host/x", LocationKind::UnsupportedUrl},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyLocation(c.text), c.kind) << c.text;
    }
    // SchemeOf gives the scheme in lower case. A colon that follows a slash, as in "/tmp/a:b",
    // gives no scheme at all.
    EXPECT_EQ(SchemeOf("HTTPS://x").value_or(""), "https");
    EXPECT_FALSE(SchemeOf("/tmp/a:b"));
}

TEST(Location, FileUrlGivesItsLocalPath) {
    struct Case {
        const char* url;
        const char* path;  // null: refused
    };
    // The host may be empty or "localhost" in any case. Percent escapes decode, so "%2f" becomes a
    // slash and "%E5%9B%BE" becomes three UTF-8 bytes, and the query and fragment are dropped.
    // Other hosts, a missing or relative path, a cut-off or non-hex escape, an escape that decodes
    // to NUL, and non-file schemes are all refused.
    const Case cases[] = {
        {"file:///tmp/a.png", "/tmp/a.png"},
        {"file://localhost/tmp/a.png", "/tmp/a.png"},
        {"file://LOCALHOST/tmp/a.png", "/tmp/a.png"},
        {"file:/tmp/a.png", "/tmp/a.png"},
        {"file:///tmp/a%20b%2fc.png", "/tmp/a b/c.png"},
        {"file:///tmp/%E5%9B%BE.png", "/tmp/\xE5\x9B\xBE.png"},
        {"file:///tmp/a.png?size=2#top", "/tmp/a.png"},
        {"file://otherhost/tmp/a.png", nullptr},
        {"file://localhost", nullptr},
        {"file://", nullptr},
        {"file:", nullptr},
        {"file:relative/a.png", nullptr},
        {"file:///tmp/a%2", nullptr},
        {"file:///tmp/a%g0", nullptr},
        {"file:///tmp/a%00b", nullptr},
        {"http:///tmp/a.png", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> path = FileUrlToPath(c.url);
        if (c.path == nullptr) {
            // Printing the accepted value shows what a refused URL wrongly turned into.
            EXPECT_FALSE(path) << c.url << " gave " << path.value_or("");
        } else {
            EXPECT_EQ(path.value_or("(refused)"), c.path) << c.url;
        }
    }
}

TEST(Location, ReadsOnlyRegularFiles) {
    // The process id in the folder name keeps concurrent runs of this test from sharing files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kelm-location-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string empty = (dir / "empty").string();
    std::ofstream(empty).close();
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // An empty regular file is a success with no bytes, not an error.
    const DownloadResult emptyResult = ReadLocalFile(empty);
    EXPECT_TRUE(emptyResult.Ok()) << emptyResult.message;
    EXPECT_TRUE(emptyResult.bytes.empty());
    // A pipe with no writer would block a plain read for ever.
    for (const std::string& path : {dir.string(), fifo, (dir / "missing").string(), std::string()}) {
        // A folder, a pipe, a missing name and the empty path each fail, and each failure carries
        // a message.
        const DownloadResult result = ReadLocalFile(path);
        EXPECT_FALSE(result.Ok()) << path;
        EXPECT_FALSE(result.message.empty()) << path;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelm::net
