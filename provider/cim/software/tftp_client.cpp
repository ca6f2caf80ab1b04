/*
 * Fetches one remote file over UDP in lock step: a read request goes out, then each data block is
 * checked, written to the local file and acknowledged before the next is awaited. The loop keeps
 * the newest packet sent so that a silent wait can repeat it, and the peer address, whose port is
 * replaced by that of the server's first reply. Socket and file descriptors live in the object, so
 * its destructor closes what an early return leaves open.
 */
#include "provider/cim/software/tftp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "provider/core/support/QarnDebug.h"

namespace {

constexpr std::uint16_t kRead = 1, kData = 3, kAck = 4, kError = 5;
constexpr std::size_t kBlock = 512;
constexpr std::uint16_t kUnknownTid = 5, kNotDefined = 0, kIllegalOperation = 4;

// Held by pointer, not copied: the limits must outlive their use. Null brings back the defaults,
// and a transfer takes its own copy when it starts.
const CGetTFTP::Limits* gTestLimits = nullptr;

// Both words go out most significant byte first: operation 4 with block 300 gives the bytes 00 04
// 01 2C.
std::string Packet(std::uint16_t op, std::uint16_t word) {
    return {static_cast<char>(op >> 8), static_cast<char>(op & 0xFF), static_cast<char>(word >> 8),
            static_cast<char>(word & 0xFF)};
}

std::string ErrorPacket(std::uint16_t code, const char* text) {
    std::string p = Packet(kError, code);
    p += text;
    p.push_back('\0');
    return p;
}

// A write may take only part of the data, so the rest is offered again; a result of 0 counts as
// failure, which keeps the loop from spinning.
bool WriteAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

void CGetTFTP::SetLimitsForTest(const Limits* limits) { gTestLimits = limits; }

CGetTFTP::~CGetTFTP() {
    if (m_sock >= 0) ::close(m_sock);
    if (m_fd >= 0) ::close(m_fd);
}

int CGetTFTP::get_file(const char* server, const char* remoteName, const char* localPath, int port) {
    const Limits limits = gTestLimits ? *gTestLimits : Limits{};
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    if (!server || !remoteName || !localPath || port < 1 || port > 65535 ||
        ::inet_pton(AF_INET, server, &peer.sin_addr) != 1)
        return 1;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    // A request has no second word, so only the two operation bytes are kept. With the terminators
    // and "octet" the overhead is 9 bytes, which leaves 503 for the name under kMaxRequest.
    std::string last = Packet(kRead, 0).substr(0, 2);
    last += remoteName;
    last.push_back('\0');
    last += "octet";
    last.push_back('\0');
    if (last.size() > kMaxRequest) return 1;

    m_sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_sock < 0) return 1;
    m_fd = ::open(localPath, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0) return 1;

    // Usable only once both descriptors are open. Emptying the file drops the blocks already
    // written, so a partial image isn't left behind.
    auto fail = [&](const std::string* error) {
        if (error) ::sendto(m_sock, error->data(), error->size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
        if (::ftruncate(m_fd, 0) != 0) QarnDebug::Print(4, "CGetTFTP::get_file(): cannot empty the local file\r\n");
        return 1;
    };
    if (::sendto(m_sock, last.data(), last.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer) < 0)
        return fail(nullptr);

    const auto deadline = std::chrono::steady_clock::now() + limits.transferWait;
    bool portKnown = false;
    std::uint16_t expected = 1;
    std::size_t total = 0;
    unsigned missed = 0;
    // One byte more than the largest valid packet: an oversized one then reads as 517 bytes
    // instead of being cut to a plausible 516.
    char buffer[4 + kBlock + 1];
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return fail(nullptr);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        pollfd pfd{m_sock, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(std::min(left, limits.packetWait).count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return fail(nullptr);
        if (ready == 0) {
            // With 3 resends the fourth silent wait in a row fails, about 20 seconds at the
            // default packet wait.
            if (std::chrono::steady_clock::now() >= deadline || ++missed > limits.resends) return fail(nullptr);
            if (::sendto(m_sock, last.data(), last.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer) < 0)
                return fail(nullptr);
            continue;
        }
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(m_sock, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(nullptr);
        }
        // Only the server's address, and once it has answered only the port it answered from.
        const bool sameHost = fromLen == sizeof from && from.sin_addr.s_addr == peer.sin_addr.s_addr;
        // A stray sender is answered at its own address and the transfer goes on.
        if (!sameHost || (portKnown && from.sin_port != peer.sin_port)) {
            const std::string e = ErrorPacket(kUnknownTid, "Unknown transfer ID");
            ::sendto(m_sock, e.data(), e.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
            continue;
        }
        if (n < 4) continue;
        const auto op = static_cast<std::uint16_t>(static_cast<unsigned char>(buffer[0]) << 8 |
                                                   static_cast<unsigned char>(buffer[1]));
        const auto block = static_cast<std::uint16_t>(static_cast<unsigned char>(buffer[2]) << 8 |
                                                      static_cast<unsigned char>(buffer[3]));
        // The server answers from a port of its own choosing; storing it in the peer sends every
        // later acknowledgement there.
        if (!portKnown) {
            portKnown = true;
            peer.sin_port = from.sin_port;
        }
        if (op == kError) return fail(nullptr);  // the server gave up: no answer is due
        if (op != kData || static_cast<std::size_t>(n) > 4 + kBlock) {
            const std::string e = ErrorPacket(kIllegalOperation, "Illegal TFTP operation");
            return fail(&e);
        }
        if (block != expected) {
            // The repeated block isn't written again, and `last` keeps the newest acknowledgement
            // for resends.
            if (block != 0 && block < expected) {  // an ACK of ours was lost: acknowledge it again
                const std::string ack = Packet(kAck, block);
                ::sendto(m_sock, ack.data(), ack.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
                continue;
            }
            const std::string e = ErrorPacket(kNotDefined, "Block out of order");
            return fail(&e);
        }
        const std::size_t size = static_cast<std::size_t>(n) - 4;
        total += size;
        // Checked before the write, so the file doesn't grow past the limit.
        if (total > limits.maxBytes) {
            const std::string e = ErrorPacket(kNotDefined, "File too large");
            return fail(&e);
        }
        if (!WriteAll(m_fd, buffer + 4, size)) {
            const std::string e = ErrorPacket(kNotDefined, "Cannot write the file");
            return fail(&e);
        }
        // Acknowledged only after the write succeeded. Clearing the count makes the resend limit
        // apply to each block.
        last = Packet(kAck, block);
        missed = 0;
        if (::sendto(m_sock, last.data(), last.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer) < 0)
            return fail(nullptr);
        ++expected;
        // A short block ends the transfer; a 1024-byte file therefore ends with an empty third
        // block.
        if (size < kBlock) break;
    }
    // A write error may surface only at close, so its result decides success; -1 keeps the
    // destructor from closing the descriptor twice.
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return closed ? 0 : 1;
}
