/*
 * Checks DownloadUrl and ReadLocalFile end to end. http URLs go to a LoopbackHttpServer whose
 * handler runs on the server's thread and picks its answer from the request path, while file URLs
 * go to files made by TempFile. The fixture restores the default DownloadSettings around each
 * test, and Change edits fields for the rest of one test, so no limit carries over to the next.
 * Tests check a DownloadResult's status, bytes, httpStatus and message, and count the server's
 * recorded requests to prove which fetches happened.
 */
#include "platform/net/UrlDownload.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/net/DownloadSettings.h"
#include "platform/net/Location.h"
#include "tests/platform/net/LoopbackHttpServer.h"

namespace kelm::net {
namespace {

using test::LoopbackHttpServer;
using Exchange = LoopbackHttpServer::Exchange;

// Building from the byte range keeps the full length, so embedded NUL bytes take part in the
// comparison.
std::string Text(const DownloadResult& result) { return std::string(result.bytes.begin(), result.bytes.end()); }

// Every test starts from the default settings and leaves them so.
class UrlDownload : public ::testing::Test {
protected:
    // Resetting on both sides keeps a test that stops midway after a Change from passing its
    // limits on to the next test.
    void SetUp() override { ResetDownloadSettings(); }
    void TearDown() override { ResetDownloadSettings(); }

    // Reads the current settings, applies the edit and stores the whole struct back, so untouched
    // fields keep their values; as a plain function pointer, the parameter accepts only lambdas
    // without captures.
    static void Change(void (*edit)(DownloadSettings&)) {
        DownloadSettings settings = GetDownloadSettings();
        edit(settings);
        SetDownloadSettings(settings);
    }
};

// Each instance gets its own directory, named from the process id and a counter, and the
// destructor removes that directory with its contents. The default name holds a space, which file
// URLs must percent-encode.
class TempFile {
public:
    explicit TempFile(const std::string& contents, const std::string& name = "download test.bin") {
        m_dir = std::filesystem::temp_directory_path() /
                ("kelm-net-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++));
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / name).string();
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete when the constructor returns; binary mode writes NUL bytes as they are.
        std::ofstream(m_path, std::ios::binary) << contents;
    }
    ~TempFile() { std::filesystem::remove_all(m_dir); }
    const std::string& Path() const { return m_path; }

private:
    static inline int s_next = 0;
    std::filesystem::path m_dir;
    std::string m_path;
};

TEST_F(UrlDownload, FetchesRawBytesAsHttpClient) {
    // The explicit length keeps all ten bytes: P, N, G, a NUL, two escaped bytes and " raw";
    // without it the string would end at the NUL.
    const std::string body("PNG\0\xFF\x01 raw", 10);
    LoopbackHttpServer server([&](Exchange& exchange) {
        if (exchange.Path() == "/image.png") {
            exchange.Respond(200, body, "Content-Type: image/png\r\n");
        } else {
            exchange.Respond(200, "");
        }
    });
    const DownloadResult result = DownloadUrl(server.Url("/image.png"));
    ASSERT_TRUE(result.Ok()) << result.message;
    EXPECT_EQ(Text(result), body);
    EXPECT_EQ(result.httpStatus, 200);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].userAgent, "HttpClient");

    // Any other path answers 200 with no body, which must still be a success with zero bytes.
    const DownloadResult empty = DownloadUrl(server.Url("/empty"));
    EXPECT_TRUE(empty.Ok()) << empty.message;
    EXPECT_TRUE(empty.bytes.empty());
}

TEST_F(UrlDownload, StatusOf400OrAboveFails) {
    LoopbackHttpServer server([](Exchange& exchange) {
        const int status = std::stoi(exchange.Path().substr(1));
        exchange.Respond(status, "error page");
    });
    for (const int status : {400, 404, 500}) {
        const DownloadResult result = DownloadUrl(server.Url("/" + std::to_string(status)));
        EXPECT_EQ(result.status, DownloadStatus::HttpError) << status;
        EXPECT_EQ(result.httpStatus, status);
        EXPECT_TRUE(result.bytes.empty());
        EXPECT_NE(result.message.find(std::to_string(status)), std::string::npos) << result.message;
    }
    // 299 is below 400, so it counts as success.
    EXPECT_TRUE(DownloadUrl(server.Url("/299")).Ok());
}

// /hop/5 needs five redirects, six requests in all, and succeeds; /hop/6 needs a sixth redirect
// and is refused. For /loop, the first request plus five followed redirects make six requests, and
// the sixth Location is refused.
TEST_F(UrlDownload, FollowsAtMostFiveRedirects) {
    // /hop/N redirects to /hop/N-1; /hop/0 answers; /loop redirects to itself.
    LoopbackHttpServer server([](Exchange& exchange) {
        const std::string& path = exchange.Path();
        if (path == "/loop") {
            exchange.Respond(302, "", "Location: /loop\r\n");
        } else if (path == "/hop/0") {
            exchange.Respond(200, "arrived");
        } else {
            const int left = std::stoi(path.substr(5));
            exchange.Respond(302, "", "Location: /hop/" + std::to_string(left - 1) + "\r\n");
        }
    });
    const DownloadResult five = DownloadUrl(server.Url("/hop/5"));
    ASSERT_TRUE(five.Ok()) << five.message;
    EXPECT_EQ(Text(five), "arrived");

    EXPECT_EQ(DownloadUrl(server.Url("/hop/6")).status, DownloadStatus::RedirectRefused);
    const std::size_t before = server.Requests().size();
    const DownloadResult loop = DownloadUrl(server.Url("/loop"));
    EXPECT_EQ(loop.status, DownloadStatus::RedirectRefused) << loop.message;
    EXPECT_EQ(server.Requests().size() - before, 6u);
}

TEST_F(UrlDownload, RedirectsOnlyToHttpOrHttps) {
    // The target holds known bytes, so a redirect followed into it would show up as non-empty
    // bytes.
    const TempFile secret("secret");
    LoopbackHttpServer server([&](Exchange& exchange) {
        const std::string target = exchange.Path() == "/to-file" ? "file://" + secret.Path() : "ftp://127.0.0.1/x";
        exchange.Respond(302, "", "Location: " + target + "\r\n");
    });
    for (const char* path : {"/to-file", "/to-ftp"}) {
        const DownloadResult result = DownloadUrl(server.Url(path));
        EXPECT_EQ(result.status, DownloadStatus::RedirectRefused) << path << ": " << result.message;
        EXPECT_TRUE(result.bytes.empty());
    }
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(UrlDownload, SlowServerTripsTheTransferTimeout) {
    // A 300 ms transfer limit. /trickle promises 1000 bytes but sends only the eleven of "first
    // bytes", /silent sends nothing, and both then hold the connection for up to ten seconds, so
    // only the client's limit can end the download this quickly.
    Change([](DownloadSettings& s) { s.transferTimeoutMs = 300; });
    LoopbackHttpServer server([](Exchange& exchange) {
        if (exchange.Path() == "/trickle") {
            exchange.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst bytes");
        }
        // /silent answers nothing at all.
        exchange.WaitForClose(std::chrono::seconds(10));
    });
    for (const char* path : {"/trickle", "/silent"}) {
        const DownloadResult result = DownloadUrl(server.Url(path));
        EXPECT_EQ(result.status, DownloadStatus::TimedOut) << path << ": " << result.message;
        // No "connecting" in the message: the connection was made, and this tells the case apart
        // from the connect timeout.
        EXPECT_EQ(result.message.find("connecting"), std::string::npos) << result.message;
        EXPECT_TRUE(result.bytes.empty());
    }
}

// A server that trickles a byte every tenth of a second, or sends nothing
// after connecting, fails on the low-speed limit (here a window of a second),
// long before the transfer timeout of a minute.
TEST_F(UrlDownload, AStalledTransferFailsOnTheLowSpeedLimit) {
    // The trickle loop sends a byte every 100 ms until Send returns false, which happens once the
    // client has dropped the connection; /silent just holds the connection open.
    Change([](DownloadSettings& s) { s.lowSpeedTimeSeconds = 1; });
    LoopbackHttpServer server([](Exchange& exchange) {
        if (exchange.Path() == "/trickle") {
            bool open = exchange.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            while (open) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                open = exchange.Send("x");
            }
            return;
        }
        exchange.WaitForClose(std::chrono::seconds(30));
    });
    for (const char* path : {"/trickle", "/silent"}) {
        const DownloadResult result = DownloadUrl(server.Url(path));
        EXPECT_EQ(result.status, DownloadStatus::TimedOut) << path << ": " << result.message;
        // "too slow" in the message tells this limit apart from the transfer timeout.
        EXPECT_NE(result.message.find("too slow"), std::string::npos) << path << ": " << result.message;
        EXPECT_TRUE(result.bytes.empty());
    }
}

// Matching is whole-word and exact: the empty string, "00", "nope" and "off " with its trailing
// space all leave URL loading on.
TEST(DownloadSettings, URLLoadingSwitchesOffWithAnyCommonWord) {
    for (const char* off : {"0", "false", "FALSE", "False", "off", "OFF", "no", "No"}) {
        EXPECT_TRUE(IsSwitchedOffText(off)) << off;
    }
    for (const char* on : {"1", "true", "on", "yes", "", "00", "nope", "off "}) {
        EXPECT_FALSE(IsSwitchedOffText(on)) << on;
    }
}

TEST_F(UrlDownload, UnansweredConnectTripsTheConnectTimeout) {
    // The transfer limit stays at its default: only the connect limit can end this quickly.
    Change([](DownloadSettings& s) { s.connectTimeoutMs = 200; });
    // The listener never accepts and its queue is full, so the connect attempt hangs until the 200
    // ms connect limit ends it.
    const test::StalledLoopbackListener listener;
    const DownloadResult result = DownloadUrl("http://127.0.0.1:" + std::to_string(listener.Port()) + "/image.png");
    EXPECT_EQ(result.status, DownloadStatus::TimedOut) << result.message;
    EXPECT_NE(result.message.find("connecting"), std::string::npos) << result.message;
}

TEST_F(UrlDownload, BodyOverTheLimitIsRefused) {
    // The path sets the body size, so "/1001" gives 1001 bytes of 'x'; 1000 passes and 1001 fails,
    // which makes the limit inclusive.
    Change([](DownloadSettings& s) { s.maxBytes = 1000; });
    LoopbackHttpServer server(
        [](Exchange& exchange) { exchange.Respond(200, std::string(std::stoul(exchange.Path().substr(1)), 'x')); });
    EXPECT_TRUE(DownloadUrl(server.Url("/1000")).Ok());
    const DownloadResult over = DownloadUrl(server.Url("/1001"));
    EXPECT_EQ(over.status, DownloadStatus::TooLarge) << over.message;
    EXPECT_TRUE(over.bytes.empty());
}

TEST_F(UrlDownload, BodyWithoutLengthIsCutOffWhileItArrives) {
    // With no Content-Length and with Connection: close, the size is only known as the bytes
    // arrive. The server offers 32 MiB in 16 KiB chunks, and sent ends below that total only if
    // the client dropped the connection before taking everything.
    Change([](DownloadSettings& s) { s.maxBytes = 64 * 1024; });
    constexpr std::size_t kOffered = 32 * 1024 * 1024;
    std::atomic<std::size_t> sent{0};
    DownloadResult result;
    {
        // The block destroys the server before the checks run, so its thread is done and sent
        // holds its final value.
        LoopbackHttpServer server([&](Exchange& exchange) {
            exchange.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            const std::string chunk(16 * 1024, 'y');
            while (sent.load() < kOffered && exchange.Send(chunk)) sent += chunk.size();
        });
        result = DownloadUrl(server.Url("/endless"));
    }
    EXPECT_EQ(result.status, DownloadStatus::TooLarge) << result.message;
    EXPECT_TRUE(result.bytes.empty());
    EXPECT_LT(sent.load(), kOffered);
}

TEST_F(UrlDownload, FileUrlReadsAsItsPathDoes) {
    const TempFile file(std::string("\x89PNG\0data", 9), "a b.png");
    const DownloadResult byPath = ReadLocalFile(file.Path());
    ASSERT_TRUE(byPath.Ok()) << byPath.message;
    std::string encoded = file.Path();
    encoded.replace(encoded.find(' '), 1, "%20");
    for (const std::string& url : {"file://" + encoded, "file://localhost" + encoded, "FILE:" + encoded}) {
        const DownloadResult byUrl = DownloadUrl(url);
        ASSERT_TRUE(byUrl.Ok()) << url << ": " << byUrl.message;
        EXPECT_EQ(byUrl.bytes, byPath.bytes) << url;
    }
    // Eight is one below the file's nine bytes, so both the URL and the direct read are refused.
    Change([](DownloadSettings& s) { s.maxBytes = 8; });
    EXPECT_EQ(DownloadUrl("file://" + encoded).status, DownloadStatus::TooLarge);
    EXPECT_EQ(ReadLocalFile(file.Path()).status, DownloadStatus::TooLarge);
}

TEST_F(UrlDownload, RefusesWhatIsNotAnHttpHttpsOrFileUrl) {
    struct Case {
        std::string url;
        DownloadStatus status;
    };
    // The lengths of 20 keep the newline and the NUL inside the URL. A path with no scheme is
    // InvalidUrl, not UnsupportedScheme; a file URL naming another host or holding a bad percent
    // escape is invalid; a well-formed one naming a missing file gives ReadFailed.
    const Case cases[] = {
        {"ftp://127.0.0.1/image.png", DownloadStatus::UnsupportedScheme},
        {"gopher://127.0.0.1/", DownloadStatus::UnsupportedScheme},
        {"data:image/png;base64,AAAA", DownloadStatus::UnsupportedScheme},
        {"/tmp/image.png", DownloadStatus::InvalidUrl},
        {"image.png", DownloadStatus::InvalidUrl},
        {"", DownloadStatus::InvalidUrl},
        {"file://otherhost/tmp/image.png", DownloadStatus::InvalidUrl},
        {"file:///tmp/%zz.png", DownloadStatus::InvalidUrl},
        {std::string("http://127.0.0.1/a\nb", 20), DownloadStatus::InvalidUrl},
        {std::string("http://127.0.0.1/a\0b", 20), DownloadStatus::InvalidUrl},
        {"http://", DownloadStatus::InvalidUrl},
        {"file:///no/such/kelm/file.png", DownloadStatus::ReadFailed},
    };
    for (const Case& c : cases) {
        const DownloadResult result = DownloadUrl(c.url);
        EXPECT_EQ(result.status, c.status) << c.url << ": " << ToString(result.status) << " " << result.message;
        EXPECT_FALSE(result.message.empty()) << c.url;
    }
}

TEST_F(UrlDownload, SwitchedOffRefusesEveryUrlButNotPaths) {
    const TempFile file("local bytes");
    LoopbackHttpServer server([](Exchange& exchange) { exchange.Respond(200, "remote"); });
    Change([](DownloadSettings& s) { s.urlLoadingEnabled = false; });
    EXPECT_EQ(DownloadUrl(server.Url("/x")).status, DownloadStatus::Disabled);
    EXPECT_EQ(DownloadUrl("file://" + file.Path()).status, DownloadStatus::Disabled);
    // No request reached the server, so switched-off URLs are refused before any connection is
    // made, while ReadLocalFile of a plain path still works.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(ReadLocalFile(file.Path()).Ok());
    Change([](DownloadSettings& s) { s.urlLoadingEnabled = true; });
    EXPECT_TRUE(DownloadUrl(server.Url("/x")).Ok());
}

// Nothing listens on that port, so the attempt ends in ConnectFailed rather than the TimedOut of a
// stalled listener.
TEST_F(UrlDownload, UnreachableServerFailsToConnect) {
    const DownloadResult result =
        DownloadUrl("http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/image.png");
    EXPECT_EQ(result.status, DownloadStatus::ConnectFailed) << result.message;
}

}  // namespace
}  // namespace kelm::net
