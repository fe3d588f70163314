// quillon-flash --serve as a client of the network meets it: the real program serving a
// station of simulated devices, asked over plain sockets with requests written byte for
// byte. Only GET, only under the names it is served by, the token beyond the machine's own
// loopback address, no request naming a file; and a flood of connections and a reader
// that never reads its event stream hold no board up.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <regex>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/PlainHttp.h"

namespace quillon::test {
namespace {

class StationPage : public ::testing::Test {
protected:
    TempFolder folder{"quillon-station-page"};
    std::string image;
    std::string link;
    std::unique_ptr<DevsimProcess> device;
    std::unique_ptr<Background> flash;
    std::string url;
    std::string address;
    int port = 0;
    std::string token;

    void SetUp() override
    {
        // 128 pages on a modelled line of 115200 bit/s: an upgrade of several seconds.
        const auto made = RunProcess(kHexgen, {"--bytes", "32768", "--seed", "3"}, kPatienceMs);
        ASSERT_EQ(made.ExitStatus, 0);
        image = folder.Write("firmware.hex", made.Out);
        link = folder.Path("device");
    }

    // quillon-flash serving a station on the device's port, at `serve`; its page's address.
    void Serve(const std::string& serve, std::vector<std::string> more = {})
    {
        std::vector<std::string> arguments = {"--repeat", "--gang", "--json", "--port", link, "--serve", serve};
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.push_back(image);
        flash = std::make_unique<Background>(folder, arguments);
        std::smatch found;
        const std::regex printed(R"(the station's page: (http://([0-9.]+):(\d+)/(\?token=([0-9a-f]+))?)\n)");
        std::string err;  // what the match's parts point into
        ASSERT_TRUE(WaitFor([&] {
            err = flash->Err();
            return std::regex_search(err, found, printed);
        })) << err;
        url = found[1];
        address = found[2];
        port = std::stoi(found[3]);
        token = found[5];
    }

    std::string Host() const { return address + ":" + std::to_string(port); }

    // The device, upgraded once: its record's seconds.
    double UpgradeOnce(std::size_t records)
    {
        device = std::make_unique<DevsimProcess>(
            kDevsim, std::vector<std::string>{"--link", link, "--baud", "115200", "--exit-after-finish"});
        EXPECT_FALSE(device->Path().empty());
        EXPECT_EQ(device->WaitForExit(kPatienceMs), 0);
        EXPECT_TRUE(WaitFor([&] { return Lines(flash->Out()).size() == records; })) << flash->Out() << flash->Err();
        const auto lines = Lines(flash->Out());
        if (lines.size() < records) return -1;
        const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(lines[records - 1])).object();
        EXPECT_EQ(record["outcome"].toString(), "done") << lines[records - 1];
        return record["seconds"].toDouble();
    }

    void TearDown() override
    {
        if (!flash) return;
        flash->Signal(SIGTERM);
        EXPECT_NE(flash->Wait(), std::nullopt) << "it ends when told, whatever its readers do";
    }
};

TEST_F(StationPage, OnLoopbackItServesThePageOnlyByItsNamesOnlyToGetAndNoFile)
{
    ASSERT_NO_FATAL_FAILURE(Serve("0"));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_TRUE(token.empty()) << "no token on the machine's own loopback address";
    const std::string host = Host();
    const std::string localhost = "localhost:" + std::to_string(port);
    const struct {
        std::string method;
        std::string target;
        std::string host;
        int status;
    } cases[] = {
        {"GET", "/", host, 200},
        {"GET", "/", localhost, 200},
        {"GET", "/station.js", host, 200},
        {"GET", "/station.css", host, 200},
        {"GET", "/state", host, 200},
        {"GET", "/records.csv", host, 200},
        {"GET", "/records.jsonl", host, 200},
        // Another name that resolves here (a page elsewhere rebinding its own name).
        {"GET", "/", "evil.example:" + std::to_string(port), 421},
        {"GET", "/state", "evil.example", 421},
        {"GET", "/state", "127.0.0.1:1", 421},
        {"GET", "/state", "", 421},
        // Read-only.
        {"POST", "/state", host, 405},
        {"PUT", "/", host, 405},
        {"DELETE", "/records.csv", host, 405},
        {"OPTIONS", "/", host, 405},
        {"HEAD", "/", host, 405},
        {"PATCH", "/state", host, 405},
        // No part of a request names a file.
        {"GET", "/../../../../etc/passwd", host, 404},
        {"GET", "/%2e%2e/%2e%2e/%2e%2e/etc/passwd", host, 404},
        {"GET", "/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd", host, 404},
        {"GET", "/station.js/../../etc/passwd", host, 404},
        {"GET", "//etc/passwd", host, 404},
        {"GET", "/etc/passwd", host, 404},
        {"GET", "/proc/self/environ", host, 404},
        {"GET", "/C:/Windows/win.ini", host, 404},
        {"GET", "/records/1/trace/../../../etc/passwd", host, 404},
        {"GET", "/records/..%2f..%2fetc%2fpasswd/trace", host, 404},
        {"GET", "/records/abc/trace", host, 404},
        {"GET", "/records/1/trace", host, 404},  // no such record yet
        {"GET", "/index.html", host, 404},
        {"GET", "/page/station.js", host, 404},
    };
    for (const auto& c : cases) {
        const HttpReply reply = AskHttp(address, port, HttpRequest(c.method, c.target, c.host));
        EXPECT_EQ(reply.Status, c.status) << c.method << " " << c.target << " Host: " << c.host << "\n" << reply.Head;
        EXPECT_EQ(reply.Body.find("root:"), std::string::npos) << c.target;
        if (c.status == 405) EXPECT_NE(reply.Head.find("\r\nAllow: GET"), std::string::npos) << reply.Head;
    }
    // What the page is served with: not kept, not framed, no script from elsewhere.
    const HttpReply page = AskHttp(address, port, HttpRequest("GET", "/", host));
    EXPECT_NE(page.Body.find("<title>Quillon station</title>"), std::string::npos);
    for (const char* header : {"Cache-Control: no-store", "X-Frame-Options: DENY",
                               "Content-Security-Policy: default-src 'self'", "X-Content-Type-Options: nosniff"})
        EXPECT_NE(page.Head.find(header), std::string::npos) << header << "\n" << page.Head;
    // A request's size is bounded: a body is not read where none is wanted, and an
    // address too long is refused.
    const HttpReply big =
        AskHttp(address, port,
                "POST /state HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 100000000\r\nConnection: close\r\n\r\n" +
                    std::string(65536, 'x'));
    EXPECT_EQ(big.Status, 405) << big.Head;
    const HttpReply longTarget = AskHttp(address, port, HttpRequest("GET", "/" + std::string(20000, 'a'), host));
    EXPECT_EQ(longTarget.Status, 414) << longTarget.Head;
}

TEST_F(StationPage, BeyondTheMachinesOwnLoopbackEveryRequestNeedsTheTokenPrintedAtStart)
{
    // 127.0.0.2 stands for any address other than 127.0.0.1: one this test may serve on.
    ASSERT_NO_FATAL_FAILURE(Serve("127.0.0.2:0"));
    EXPECT_EQ(address, "127.0.0.2");
    ASSERT_EQ(token.size(), 32u) << "128 bits in hexadecimal: " << url;
    const std::string host = Host();
    const struct {
        std::string target;
        std::string host;
        int status;
    } cases[] = {
        {"/?token=" + token, host, 200},
        {"/state?token=" + token, host, 200},
        {"/events?token=" + token + "&x=1", "", 421},
        {"/state?token=" + token, "127.0.0.1:" + std::to_string(port), 421},
        {"/", host, 403},
        {"/station.js", host, 403},
        {"/state", host, 403},
        {"/records.csv", host, 403},
        {"/events", host, 403},
        {"/state?token=", host, 403},
        {"/state?token=" + token.substr(0, 31), host, 403},
        {"/state?token=" + token + "0", host, 403},
        {"/state?token=" + std::string(32, '0'), host, 403},
        {"/state?TOKEN=" + token, host, 403},
        {"/../etc/passwd?token=" + token, host, 404},
    };
    for (const auto& c : cases) {
        const HttpReply reply = AskHttp(address, port, HttpRequest("GET", c.target, c.host));
        EXPECT_EQ(reply.Status, c.status) << c.target << " Host: " << c.host << "\n" << reply.Head;
    }
    // Each program has a token of its own.
    const std::string first = token;
    flash->Signal(SIGTERM);
    ASSERT_NE(flash->Wait(), std::nullopt);
    ASSERT_NO_FATAL_FAILURE(Serve("127.0.0.2:0"));
    EXPECT_NE(token, first);
}

TEST_F(StationPage, AFloodOfConnectionsAndAReaderThatNeverReadsHoldNoBoardUp)
{
    ASSERT_NO_FATAL_FAILURE(Serve("0"));
    const double alone = UpgradeOnce(1);

    // A reader that asks for the event stream and never reads it, with the least room the
    // system gives a socket to hold what it is sent.
    const int stalled = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int smallest = 1;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    ASSERT_EQ(connect(stalled, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const std::string events = HttpRequest("GET", "/events", Host());
    ASSERT_EQ(write(stalled, events.data(), events.size()), static_cast<ssize_t>(events.size()));
    const auto readers = [&] {
        const HttpReply reply = AskHttp(address, port, HttpRequest("GET", "/state", Host()));
        return QJsonDocument::fromJson(QByteArray::fromStdString(reply.Body)).object()["readers"].toInt(-1);
    };
    ASSERT_TRUE(WaitFor([&] { return readers() == 1; })) << "the stream is served";
    // And a flood: connections that say nothing, and some that never finish their request.
    std::vector<int> flood;
    for (int each = 0; each < 400; ++each) {
        const int fd = ConnectTo(address, port, true);
        if (fd < 0) continue;
        if (each % 4 == 0) {
            const std::string part = "GET /state HTTP/1.1\r\nHost: " + Host() + "\r\nX-Slow: ";
            (void)!write(fd, part.data(), part.size());
        }
        flood.push_back(fd);
    }
    EXPECT_GT(flood.size(), 100u);

    const double flooded = UpgradeOnce(2);
    std::cout << "an upgrade alone: " << alone << " s; during a flood of " << flood.size()
              << " connections and a reader that never reads: " << flooded << " s\n";
    RecordProperty("upgrade_seconds_alone", std::to_string(alone));
    RecordProperty("upgrade_seconds_flooded", std::to_string(flooded));

    for (int fd : flood) close(fd);
    // The reader that never read has been dropped (its socket still open here), and once
    // the flood is gone the page is served again.
    EXPECT_TRUE(WaitFor([&] { return readers() == 0; }));
    close(stalled);
}

// Served on every address, the page's address names the machine, under whose name the
// page is served, with the token.
TEST_F(StationPage, OnEveryAddressThePagesAddressNamesTheMachine)
{
    char machine[256] = {};
    ASSERT_EQ(gethostname(machine, sizeof machine - 1), 0);
    flash = std::make_unique<Background>(
        folder, std::vector<std::string>{"--repeat", "--port", link, "--serve", "0.0.0.0:0", image});
    std::smatch found;
    const std::regex printed(R"(the station's page: http://([^:/]+):(\d+)/\?token=([0-9a-f]{32})\n)");
    std::string err;  // what the match's parts point into
    ASSERT_TRUE(WaitFor([&] {
        err = flash->Err();
        return std::regex_search(err, found, printed);
    })) << err;
    EXPECT_EQ(found[1], std::string(machine));
    port = std::stoi(found[2]);
    const std::string name = std::string(machine) + ":" + std::to_string(port);
    const std::string withToken = "/state?token=" + std::string(found[3]);
    EXPECT_EQ(AskHttp("127.0.0.1", port, HttpRequest("GET", withToken, name)).Status, 200);
    EXPECT_EQ(AskHttp("127.0.0.1", port, HttpRequest("GET", withToken, "127.0.0.1:" + std::to_string(port))).Status,
              200);
    EXPECT_EQ(AskHttp("127.0.0.1", port, HttpRequest("GET", "/state", name)).Status, 403);
    EXPECT_EQ(AskHttp("127.0.0.1", port, HttpRequest("GET", withToken, "evil.example:" + std::to_string(port))).Status,
              421);
}

}  // namespace
}  // namespace quillon::test
