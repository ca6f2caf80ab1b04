#include "provider/cim/software/write_back.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "src/common/sysroot/replace_file.h"

namespace software {

namespace {

constexpr std::uint32_t kLegacyMagic = 0x669955AA;
// The legacy form's manufacturing block 8-byte MAC fields (the address in their last six bytes),
// and its PCI VPD area.
constexpr std::size_t kMacFields[] = {0x7C, 0xCC};
constexpr std::size_t kVpdOffset = 0x100, kVpdBytes = 256;
// The software self-boot image's configuration words (file order: each word least significant
// byte first): word 0's low half and word 1 hold port 0's address; the four-port revision 6 keeps
// ports 1-3 in the high halves of words 8-10 and in words 14-16.
constexpr unsigned kSbFourPortRevision = 6;
constexpr std::size_t kSbFourPortBytes = 17 * 4;
// The hardware self-boot header (NVRAM byte order): word 4's low half and word 5 hold the address;
// word 1's bit 0x40 says that words 8-39 hold the VPD's read-only part, 128 bytes as PCI keeps them.
constexpr std::size_t kHwHeaderBytes = 8 * 4, kHwVpdBytes = 128;

std::uint32_t Be32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<unsigned char>(b[at + 3]);
}

// The address of six bytes taken from the file at `at` (most significant first); empty for a
// field of zeros or of ones, which holds none.
std::string MacOf(const std::string& b, std::initializer_list<std::size_t> at) {
    unsigned char m[6];
    std::size_t i = 0;
    for (const std::size_t a : at) m[i++] = static_cast<unsigned char>(b[a]);
    bool zero = true, ones = true;
    for (const unsigned char c : m) zero = zero && c == 0, ones = ones && c == 0xFF;
    if (zero || ones) return {};
    char digits[13];
    std::snprintf(digits, sizeof digits, "%02X%02X%02X%02X%02X%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return digits;
}

void AddMac(DumpIdentity& id, const std::string& mac) {
    if (!mac.empty()) id.macs.push_back(mac);
}

// The "SN" field of the read-only section of the PCI VPD area of `bytes` bytes at `offset`;
// empty when the area holds none.
std::string VpdSerial(const std::string& b, std::size_t offset, std::size_t bytes) {
    const unsigned char* v = reinterpret_cast<const unsigned char*>(b.data()) + offset;
    if (v[0] != 0x82) return {};
    const std::size_t r = 3u + (v[1] | v[2] << 8);
    if (r + 3 > bytes || v[r] != 0x90) return {};
    const std::size_t end = std::min<std::size_t>(bytes, r + 3 + (v[r + 1] | v[r + 2] << 8));
    for (std::size_t c = r + 3; c + 3 <= end; c += 3u + v[c + 2]) {
        if (v[c] == 'R' && v[c + 1] == 'V') break;
        if (v[c] == 'S' && v[c + 1] == 'N' && c + 3 + v[c + 2] <= end)
            return std::string(reinterpret_cast<const char*>(v + c + 3), v[c + 2]);
    }
    return {};
}

void ReadLegacy(const std::string& b, DumpIdentity& id) {
    for (const std::size_t f : kMacFields) AddMac(id, MacOf(b, {f + 2, f + 3, f + 4, f + 5, f + 6, f + 7}));
    id.serial = VpdSerial(b, kVpdOffset, kVpdBytes);
}

void ReadSoftwareSelfBoot(const std::string& b, DumpIdentity& id) {
    AddMac(id, MacOf(b, {1, 0, 7, 6, 5, 4}));
    const unsigned revision = static_cast<unsigned char>(b[2]) & 0x1F;
    if (revision != kSbFourPortRevision || b.size() < kSbFourPortBytes) return;
    for (std::size_t port = 1; port < 4; ++port) {
        const std::size_t high = 4 * (7 + port), low = 4 * (13 + port);
        AddMac(id, MacOf(b, {high + 3, high + 2, low + 3, low + 2, low + 1, low}));
    }
}

void ReadHardwareSelfBoot(const std::string& b, DumpIdentity& id) {
    AddMac(id, MacOf(b, {18, 19, 20, 21, 22, 23}));
    const bool vpd = (static_cast<unsigned char>(b[7]) & 0x40) != 0;
    if (vpd && b.size() >= kHwHeaderBytes + kHwVpdBytes) id.serial = VpdSerial(b, kHwHeaderBytes, kHwVpdBytes);
}

std::vector<std::string> OwnerMacs(const DumpOwner& owner) {
    std::vector<std::string> macs;
    if (!owner.mac.empty()) macs.push_back(owner.mac);
    for (std::size_t at = 0; at < owner.otherMacs.size();) {
        const std::size_t comma = owner.otherMacs.find(',', at);
        const std::string mac = owner.otherMacs.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!mac.empty()) macs.push_back(mac);
        at = comma == std::string::npos ? owner.otherMacs.size() : comma + 1;
    }
    return macs;
}

}  // namespace

std::string Listed(const std::vector<std::string>& items) {
    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i)
        list += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return list;
}

DumpIdentity ReadDumpIdentity(const std::string& bytes) {
    DumpIdentity id;
    const auto u = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    if (bytes.size() >= kVpdOffset + kVpdBytes && Be32(bytes, 0) == kLegacyMagic) {
        id.form = DumpForm::Legacy;
        ReadLegacy(bytes, id);
    } else if (bytes.size() >= 8 && u(3) == 0xA5) {
        id.form = DumpForm::SoftwareSelfBoot;
        ReadSoftwareSelfBoot(bytes, id);
    } else if (bytes.size() >= kHwHeaderBytes && u(2) == 0xAB && u(3) == 0xCD) {
        id.form = DumpForm::HardwareSelfBoot;
        ReadHardwareSelfBoot(bytes, id);
    }
    return id;
}

std::string NotThatNicsDump(const std::string& bytes, const DumpOwner& owner) {
    const DumpIdentity id = ReadDumpIdentity(bytes);
    // A file of no known form is the engine's to refuse. A self-boot image that carries no address
    // and no serial number names no NIC: nothing shows it to be another's, and the engine writes
    // it keeping the NIC's own address and VPD.
    if (id.form == DumpForm::Other) return {};
    if (id.form != DumpForm::Legacy && id.macs.empty() && id.serial.empty()) return {};
    const std::vector<std::string> nic = OwnerMacs(owner);
    if (!nic.empty()) {
        for (const std::string& mac : id.macs)
            for (const std::string& own : nic)
                if (mac == own) return {};
        return "it is not a dump of that NIC: it holds " +
               (id.macs.empty() ? std::string("no MAC address")
                                : std::string(id.macs.size() == 1 ? "the MAC address " : "the MAC addresses ") +
                                      Listed(id.macs)) +
               ", the NIC has " + std::string(nic.size() == 1 ? "the MAC address " : "the MAC addresses ") +
               Listed(nic);
    }
    if (!owner.serial.empty()) {
        if (id.serial == owner.serial) return {};
        return "it is not a dump of that NIC: it holds " +
               (id.serial.empty() ? std::string("no serial number") : "the serial number " + id.serial) +
               ", the NIC has the serial number " + owner.serial;
    }
    return "the NIC reports neither a permanent MAC address nor a serial number, so the file cannot be matched to it";
}

std::string ReadWriteBackFile(const std::string& path, const std::string& shown, const DumpOwner& owner,
                              std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = fd < 0 ? errno : EINVAL;
        if (fd >= 0) ::close(fd);
        return shown + " cannot be read (" + std::strerror(error) + ")";
    }
    char block[65536];
    ssize_t n = 0;
    while (bytes.size() <= kWriteBackMax && (n = ::read(fd, block, sizeof block)) > 0)
        bytes.append(block, static_cast<std::size_t>(n));
    const int error = n < 0 ? errno : 0;
    ::close(fd);
    if (error != 0) return shown + " cannot be read (" + std::strerror(error) + ")";
    if (bytes.size() > kWriteBackMax) return shown + " is larger than any NVRAM the engine writes";
    if (const std::string why = NotThatNicsDump(bytes, owner); !why.empty()) return shown + " was refused: " + why;
    return {};
}

std::string PlaceWriteBackCopy(const std::string& path, const std::string& shown, const std::string& dumpPath,
                               DumpOwner& owner) {
    std::string bytes;
    if (std::string why = ReadWriteBackFile(path, shown, owner, bytes); !why.empty()) return why;
    if (const int rc = qvu::ReplaceFile(dumpPath, bytes, 0600); rc != 0)
        return "its copy could not be written to " + dumpPath + " (" + std::strerror(rc) + ")";
    owner.source = shown;
    owner.copy = dumpPath;
    if (const int rc = WriteOwner(dumpPath, owner); rc != 0) {
        ::unlink(dumpPath.c_str());
        owner.source.clear();
        owner.copy.clear();
        return "its copy could not be recorded in " + OwnerPath(dumpPath) + " (" + std::strerror(rc) + ")";
    }
    return {};
}

}  // namespace software
