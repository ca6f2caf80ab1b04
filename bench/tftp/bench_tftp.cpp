// Fetches a 4 MiB image from Debian's in.tftpd on loopback with the provider's client and with
// Debian's tftp client in the same run; the last line is the ratio of their times.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tftp_client.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FreePort() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

bool Listening(int port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool taken = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
    ::close(s);
    return taken;
}

long long Size(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int rounds = quick ? 1 : 7;
    constexpr long long kBytes = 0x400000;
    char tmpl[] = "/tmp/qvu-bench-tftp-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string served = dir + "/served", image = served + "/fw.bin";
    ::mkdir(served.c_str(), 0755);
    ::chmod(dir.c_str(), 0755);
    {
        std::string data(kBytes, '\0');
        for (long long i = 0; i < kBytes; ++i) data[i] = static_cast<char>(i * 31 + (i >> 9));
        std::ofstream(image, std::ios::binary) << data;
        ::chmod(image.c_str(), 0644);
    }
    const int port = FreePort();
    const pid_t server = Spawn({"/usr/sbin/in.tftpd", "--listen", "--foreground", "--secure", "--address",
                                "127.0.0.1:" + std::to_string(port), served});
    for (const auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end && !Listening(port);)
        std::this_thread::yield();

    const std::string ours = dir + "/ours.bin", theirs = dir + "/theirs.bin";
    double bestOurs = 1e9, bestTheirs = 1e9;
    int rc = 0;
    for (int r = 0; r < rounds && rc == 0; ++r) {
        std::ofstream(ours).close();
        auto start = Clock::now();
        CGetTFTP client;
        if (client.get_file("127.0.0.1", "fw.bin", ours.c_str(), port) != 0 || Size(ours) != kBytes) rc = 1;
        bestOurs = std::min(bestOurs, std::chrono::duration<double>(Clock::now() - start).count());
        ::unlink(theirs.c_str());
        start = Clock::now();
        const int tftp = Wait(Spawn({"/usr/bin/tftp", "127.0.0.1", std::to_string(port), "-m", "binary", "-c", "get",
                                     "fw.bin", theirs}));
        if (tftp != 0 || Size(theirs) != kBytes) rc = 2;
        bestTheirs = std::min(bestTheirs, std::chrono::duration<double>(Clock::now() - start).count());
    }
    ::kill(server, SIGTERM);
    Wait(server);
    for (const std::string& f : {ours, theirs, image}) ::unlink(f.c_str());
    ::rmdir(served.c_str());
    ::rmdir(dir.c_str());
    if (rc != 0) {
        std::fprintf(stderr, "bench_tftp: the %s client did not fetch the image\n", rc == 1 ? "product's" : "reference");
        return 1;
    }
    const double mib = static_cast<double>(kBytes) / (1 << 20);
    std::printf("tftp 4 MiB: ours %8.1f MiB/s, tftp-hpa %8.1f MiB/s (best of %d)\n", mib / bestOurs, mib / bestTheirs,
                rounds);
    std::printf("ratio = time of tftp-hpa / time of ours; above 1 means ours is faster\n");
    std::printf("tftp ratio vs tftp-hpa: %.2f\n", bestTheirs / bestOurs);
    return 0;
}
