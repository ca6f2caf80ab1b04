#pragma once
// The provider's TFTP client: one octet-mode read of a file from an IPv4 server into a local
// file, block by block, from the server's address and the port of its first reply only.
#include <chrono>
#include <cstddef>
#include <cstdint>

class CGetTFTP {
public:
    struct Limits {
        std::chrono::milliseconds packetWait{5000};    // per packet, then the last packet is sent again
        unsigned resends = 3;                            // in a row, then the transfer fails
        std::chrono::milliseconds transferWait{120000};  // whole transfer
        std::size_t maxBytes = 0x400000;                 // the largest image the engines read
    };
    static constexpr std::size_t kMaxRequest = 512;

    CGetTFTP() = default;
    ~CGetTFTP();
    CGetTFTP(const CGetTFTP&) = delete;
    CGetTFTP& operator=(const CGetTFTP&) = delete;

    // 1 on failure, 0 when the whole file arrived. `server` is a dotted IPv4 address; the local
    // file must exist (it is opened without following links and truncated). A failure leaves the
    // file empty.
    int get_file(const char* server, const char* remoteName, const char* localPath, int port);

    // Tests shorten the waits.
    static void SetLimitsForTest(const Limits* limits);

private:
    int m_sock = -1;
    int m_fd = -1;
};
