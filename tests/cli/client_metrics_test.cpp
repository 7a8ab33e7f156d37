// SPDX-License-Identifier: MIT
// poolbridge metrics: Prometheus' text format, checked by promtool and served by node_exporter's
// textfile collector, and what a daemon that is down leaves in the file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ClientFixture.h"

namespace CliTest {
namespace {

namespace fs = std::filesystem;

constexpr const char* Promtool = "/usr/bin/promtool";
constexpr const char* NodeExporter = "/usr/bin/prometheus-node-exporter";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A loopback port nothing listens on now.
int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// The body of GET /metrics on the loopback port, or empty when nothing answered.
std::string HttpGetMetrics(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string response;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) > 0;) {
                response.append(buffer, static_cast<size_t>(count));
            }
        }
    }
    close(fd);
    return response;
}

class Metrics : public ClientTest {
  protected:
    void SetUp() override {
        ClientTest::SetUp();
        CreateTank();
        directory_ = fs::temp_directory_path() / ("poolbridge-metrics-" + std::to_string(getpid()));
        fs::create_directories(directory_);
    }
    void TearDown() override {
        fs::remove_all(directory_);
        ClientTest::TearDown();
    }

    fs::path directory_;
};

TEST_F(Metrics, NamesUnitsAndLabelsFollowPrometheusConventions) {
    ProcessResult result = Client({"metrics"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string& text = result.out;
    for (const char* line : {
             "poolbridge_up 1\n",
             "poolbridge_daemon_info{version=\"1.0.6\",api=\"org.storage.stratis1\"} 1\n",
             "# TYPE stratis_pool_size_bytes gauge\n",
             "stratis_pool_free_bytes{pool=\"tank\",uuid=\"",
             ",state=\"running\"} 1\n",
             "stratis_filesystem_used_bytes{pool=\"tank\",filesystem=\"home\",uuid=\"",
             "stratis_blockdev_size_bytes{pool=\"tank\",device=\"/dev/sim/disk2\",uuid=\"",
             ",tier=\"cache\"} 1\n",
             ",state=\"in-use\"} 1\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_NE(text.find("} 2147483648\n"), std::string::npos) << text;  // disk2's size in bytes
    if (access(Promtool, X_OK) != 0) {
        GTEST_SKIP() << "promtool (Debian package prometheus) is not installed";
    }
    fs::path file = directory_ / "poolbridge.prom";
    std::ofstream(file) << text;
    ProcessResult check =
        RunProcess({"/bin/sh", "-c", std::string(Promtool) + " check metrics < " + file.string()});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// The textfile is replaced whole; a daemon that is down leaves poolbridge_up 0 and none of the
// values read before.
TEST_F(Metrics, TextfileIsReplacedAndHoldsNoStaleValues) {
    fs::path file = directory_ / "poolbridge.prom";
    ProcessResult written = Client({"metrics", "--textfile", file.string()});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    std::string good = ReadFile(file);
    EXPECT_NE(good.find("poolbridge_up 1\n"), std::string::npos);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_read, fs::perms::others_read);

    StopSimulator();
    ProcessResult down = Client({"metrics", "--textfile", file.string()});
    EXPECT_EQ(down.status, 4);
    EXPECT_NE(down.err.find("not running"), std::string::npos) << down.err;
    std::string after = ReadFile(file);
    EXPECT_NE(after.find("poolbridge_up 0\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("stratis_"), std::string::npos) << after;
    // Nothing but the file itself is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1);

    ProcessResult missingDirectory =
        Client({"metrics", "--textfile", (directory_ / "no" / "such.prom").string()});
    EXPECT_EQ(missingDirectory.status, 7);
    EXPECT_NE(missingDirectory.err.find("cannot create a temporary file beside"), std::string::npos)
        << missingDirectory.err;
}

TEST_F(Metrics, NodeExporterServesTheTextfile) {
    if (access(NodeExporter, X_OK) != 0) {
        GTEST_SKIP() << "node_exporter (Debian package prometheus-node-exporter) is not installed";
    }
    ASSERT_EQ(Client({"metrics", "--textfile", (directory_ / "poolbridge.prom").string()}).status,
              0);
    int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    TestSupport::ChildProcess exporter(TestSupport::Launch{
        .argv = {NodeExporter, "--web.listen-address=127.0.0.1:" + std::to_string(port),
                 "--collector.disable-defaults", "--collector.textfile",
                 "--collector.textfile.directory=" + directory_.string()},
        .out = TestSupport::Output::Captured,
        .err = TestSupport::Output::Captured});
    std::string response;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (response.empty() && exporter.Running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        response = HttpGetMetrics(port);
    }
    EXPECT_NE(response.find("\npoolbridge_up 1\n"), std::string::npos)
        << response << exporter.Captured(TestSupport::Stream::Err);
    EXPECT_NE(response.find("stratis_pool_size_bytes{pool=\"tank\""), std::string::npos);
    // The collector reports a file it could not parse with this gauge at 1.
    EXPECT_NE(response.find("node_textfile_scrape_error 0"), std::string::npos) << response;
    exporter.Stop();
}

}  // namespace
}  // namespace CliTest
