// The provider's TFTP client against Debian's in.tftpd on loopback (sizes around the block size
// and the engines' limit) and against a scripted UDP peer (foreign ports, duplicates, a gap, an
// ERROR, silence). After every transfer the work directory holds nothing but what was taken.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/common/testing/child_process.h"
#include "provider/cim/software/download_file.h"
#include "provider/cim/software/image_uri.h"
#include "provider/cim/software/tftp_client.h"

namespace tftp_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Block(std::uint16_t op, std::uint16_t n, const std::string& payload = "") {
    std::string p{static_cast<char>(op >> 8), static_cast<char>(op), static_cast<char>(n >> 8), static_cast<char>(n)};
    return p + payload;
}

int BoundSocket(sockaddr_in& addr) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t n = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &n);
    return s;
}

class TftpTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qvu-tftp-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        // The setting names a folder of the host: here of a root of this test's own (a path that
        // is this test's folder on the machine too, so that nothing lands elsewhere if it were not).
        const fs::path setting = dir_ / "work";
        work_ = dir_.string() + setting.string();
        if (const char* root = std::getenv("QVU_SYSROOT")) root_ = root;
        setenv("QVU_SYSROOT", dir_.c_str(), 1);
        setenv("QVU_FWUPDATE_DIR", setting.c_str(), 1);
        limits_.packetWait = std::chrono::milliseconds(100);
        CGetTFTP::SetLimitsForTest(&limits_);
    }
    void TearDown() override {
        CGetTFTP::SetLimitsForTest(nullptr);
        server_.reset();
        unsetenv("QVU_FWUPDATE_DIR");
        if (root_) setenv("QVU_SYSROOT", root_->c_str(), 1);
        else unsetenv("QVU_SYSROOT");
        fs::remove_all(dir_);
    }
    std::vector<std::string> WorkFiles() const {
        std::vector<std::string> names;
        if (fs::exists(work_))
            for (const auto& e : fs::directory_iterator(work_)) names.push_back(e.path().filename().string());
        return names;
    }
    // Debian's server over a directory of served files. It runs as inetd would start it: our own
    // bound socket is its standard input, so it listens from the start and no port can be lost
    // between choosing and binding it.
    int StartServer() {
        const fs::path served = dir_ / "served";
        fs::create_directories(served);
        ::chmod(dir_.c_str(), 0755);
        ::chmod(served.c_str(), 0755);
        sockaddr_in addr{};
        const int sock = BoundSocket(addr);
        qvutest::ChildProgram tftpd;
        tftpd.argv = {"/usr/sbin/in.tftpd", "--secure", "--timeout", "60", served.string()};
        tftpd.inputFd = sock;
        tftpd.ownGroup = false;
        server_ = std::make_unique<qvutest::ChildProcess>(std::move(tftpd));
        EXPECT_TRUE(server_->started());
        ::close(sock);
        return ntohs(addr.sin_port);
    }
    // Why a transfer failed: the server's exit, if it has gone.
    std::string ServerState() {
        if (!server_ || server_->running()) return "server running";
        return "server ended, status " + std::to_string(server_->shellStatus());
    }
    void Serve(const std::string& name, size_t size) {
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 512);
        const fs::path p = dir_ / "served" / name;
        std::ofstream(p, std::ios::binary) << data;
        ::chmod(p.c_str(), 0644);
    }

    fs::path dir_, work_;
    std::optional<std::string> root_;  // the process's root before this test
    std::unique_ptr<qvutest::ChildProcess> server_;
    CGetTFTP::Limits limits_;
};

TEST_F(TftpTest, FilesFromDebiansServer) {
    const int port = StartServer();
    struct Case {
        const char* name;
        size_t size;
        bool taken;
    } const cases[] = {{"empty.bin", 0, false},         {"511.bin", 511, true},         {"512.bin", 512, true},
                       {"513.bin", 513, true},          {"max.bin", 0x400000, true},    {"over.bin", 0x400001, false},
                       {"missing.bin", SIZE_MAX, false}};
    for (const Case& c : cases) {
        if (c.size != SIZE_MAX) Serve(c.name, c.size);
        QarnStringT<char> path;
        bool downloaded = false;
        int lock = -1;
        const std::string uri = "tftp://127.0.0.1:" + std::to_string(port) + "/" + c.name;
        ASSERT_EQ(software::ProcessURI(QarnStringT<char>(uri.c_str()), path, downloaded, lock), c.taken)
            << c.name << ": " << ServerState();
        EXPECT_EQ(downloaded, c.taken);
        EXPECT_EQ(lock >= 0, c.taken);
        if (c.taken) {
            struct stat st{};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(static_cast<size_t>(st.st_size), c.size);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            std::ifstream a(path.c_str(), std::ios::binary), b(dir_ / "served" / c.name, std::ios::binary);
            EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b))) << c.name;
            EXPECT_EQ(WorkFiles().size(), 1u);
            // Held by its lock, the download outlives a start's removal of those left.
            const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
            ::close(other);
            software::RemoveLeftDownloads(work_.string());
            EXPECT_EQ(WorkFiles().size(), 1u);
            software::RemoveDownload(path.c_str(), lock);
            EXPECT_EQ(lock, -1);
        }
        EXPECT_TRUE(WorkFiles().empty()) << c.name;
    }
    struct stat st{};
    ASSERT_EQ(::stat(work_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TftpTest, WorkDirectoryOpenToOthersIsRefused) {
    fs::create_directories(work_);
    ::chmod(work_.c_str(), 0777);
    EXPECT_EQ(software::WorkDir(), "");
    ::chmod(work_.c_str(), 0700);
    EXPECT_EQ(software::WorkDir(), work_.string());
    fs::remove(work_);
    fs::create_directory_symlink(dir_, work_);
    EXPECT_EQ(software::WorkDir(), "");
}

// QVU_FWUPDATE_DIR names a folder of the host: a simulated run keeps it under its root, and a
// setting that is relative or climbs out with ".." is not taken (the default folder is).
TEST_F(TftpTest, TheWorkFolderSettingIsAFolderOfTheHost) {
    // A folder of this machine (in this test's own folder, beside the root's files).
    const std::string machine = (dir_ / "machine").string();
    const std::string underRoot = dir_.string() + machine;
    const std::string fallback = (dir_ / "var/lib/qvu/fwupdate").string();
    const struct {
        std::string setting;
        std::string folder;
    } cases[] = {
        {machine, underRoot},
        {machine + "/deeper", underRoot + "/deeper"},
        {"/../.." + machine, fallback},
        {machine + "/../../..", fallback},
        {"relative" + machine, fallback},
        {"", fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("QVU_FWUPDATE_DIR=" + c.setting);
        setenv("QVU_FWUPDATE_DIR", c.setting.c_str(), 1);
        EXPECT_EQ(software::WorkDir(), c.folder);
        EXPECT_FALSE(fs::exists(machine));  // nothing made outside the root
    }
}

// A scripted server: `script` gets its socket, the client's address and the request.
class Peer {
public:
    using Script = std::function<void(int sock, const sockaddr_in& client)>;
    explicit Peer(Script script) {
        sock_ = BoundSocket(addr_);
        thread_ = std::thread([this, script] {
            char buffer[600];
            sockaddr_in client{};
            socklen_t n = sizeof client;
            if (::recvfrom(sock_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&client), &n) > 0) {
                ++requests;
                script(sock_, client);
            }
        });
    }
    ~Peer() {
        thread_.join();
        ::close(sock_);
    }
    int Port() const { return ntohs(addr_.sin_port); }
    static void Send(int sock, const sockaddr_in& to, const std::string& packet) {
        ::sendto(sock, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // The next packet for this socket (empty after `ms` of silence).
    static std::string Receive(int sock, int ms = 2000) {
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buffer[600];
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    int requests = 0;

private:
    int sock_ = -1;
    sockaddr_in addr_{};
    std::thread thread_;
};

TEST_F(TftpTest, ScriptedPeerCases) {
    const std::string full(512, 'a'), tail(7, 'b');
    const fs::path local = dir_ / "local.bin";
    auto fetch = [&](Peer& peer) {
        std::ofstream(local).close();
        CGetTFTP client;
        return client.get_file("127.0.0.1", "fw.bin", local.c_str(), peer.Port());
    };
    std::string strangerGot;
    {  // A packet from another port is answered with ERROR 5 and ignored.
        Peer peer([&](int s, const sockaddr_in& c) {
            Peer::Send(s, c, Block(3, 1, full));
            Peer::Receive(s);
            sockaddr_in other{};
            const int stranger = BoundSocket(other);
            Peer::Send(stranger, c, Block(3, 2, "zz"));
            strangerGot = Peer::Receive(stranger);
            ::close(stranger);
            Peer::Send(s, c, Block(3, 2, tail));
            Peer::Receive(s);
        });
        EXPECT_EQ(fetch(peer), 0);
    }
    EXPECT_EQ(strangerGot.substr(0, 4), Block(5, 5));
    EXPECT_EQ(fs::file_size(local), 519u);
    {  // A duplicate block is acknowledged again and written once.
        Peer peer([&](int s, const sockaddr_in& c) {
            Peer::Send(s, c, Block(3, 1, full));
            Peer::Receive(s);
            Peer::Send(s, c, Block(3, 1, full));
            EXPECT_EQ(Peer::Receive(s), Block(4, 1));
            Peer::Send(s, c, Block(3, 2, tail));
            Peer::Receive(s);
        });
        EXPECT_EQ(fetch(peer), 0);
    }
    EXPECT_EQ(fs::file_size(local), 519u);
    {  // A gap fails the transfer.
        Peer peer([&](int s, const sockaddr_in& c) {
            Peer::Send(s, c, Block(3, 1, full));
            Peer::Receive(s);
            Peer::Send(s, c, Block(3, 3, tail));
            Peer::Receive(s);
        });
        EXPECT_EQ(fetch(peer), 1);
    }
    EXPECT_EQ(fs::file_size(local), 0u);
    std::string after;
    {  // An ERROR ends it at once, unanswered.
        Peer peer([&](int s, const sockaddr_in& c) {
            Peer::Send(s, c, Block(3, 1, full));
            Peer::Receive(s);
            Peer::Send(s, c, Block(5, 1, "Disk full") + std::string(1, '\0'));
            after = Peer::Receive(s, 300);
        });
        EXPECT_EQ(fetch(peer), 1);
    }
    EXPECT_EQ(after, "");
    int requests = 0;
    {  // Silence: the request is sent again three times, then the transfer fails.
        Peer peer([&](int s, const sockaddr_in&) {
            while (!Peer::Receive(s, 1000).empty()) ++requests;
        });
        EXPECT_EQ(fetch(peer), 1);
    }
    EXPECT_EQ(requests, 3);
}

}  // namespace tftp_test
