// Fetches a 4 MiB image from Debian's in.tftpd on loopback with the provider's client and with
// Debian's tftp client in the same run; the last line is the ratio of their times.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "src/common/testing/child_process.h"
#include "src/common/text/help_option.h"
#include "src/common/process/run_program.h"
#include "provider/cim/software/tftp_client.h"
#include "src/common/testing/without_seams.h"

namespace {

using Clock = std::chrono::steady_clock;

// A loopback UDP socket bound to a port of the system's choice; `port` receives the port.
int BoundSocket(int& port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    return s;
}

long long Size(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // tftp and in.tftpd are the machine's own programs, whatever seams the shell exported.
  const qvutest::WithoutSeams onTheMachine;
    if (qvu::AnswerHelp(argc, argv, "usage: bench_tftp [--quick]\n")) return 0;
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
    // The server runs as inetd would start it: our bound socket is its standard input, so it
    // listens from the start and no port can be taken between choosing and binding it.
    int port = 0;
    const int sock = BoundSocket(port);
    qvutest::ChildProgram tftpd;
    tftpd.argv = {"/usr/sbin/in.tftpd", "--secure", "--timeout", "60", served};
    tftpd.inputFd = sock;
    tftpd.ownGroup = false;
    auto server = std::make_unique<qvutest::ChildProcess>(std::move(tftpd));
    ::close(sock);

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
        const qvu::ProcessResult tftp = qvu::RunProgram(
            {"/usr/bin/tftp", "127.0.0.1", std::to_string(port), "-m", "binary", "-c", "get", "fw.bin", theirs});
        if (!tftp.ok() || Size(theirs) != kBytes) rc = 2;
        bestTheirs = std::min(bestTheirs, std::chrono::duration<double>(Clock::now() - start).count());
    }
    server.reset();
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
