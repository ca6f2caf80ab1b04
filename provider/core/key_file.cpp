// A collection key file read back (a prefix, when an append was cut short) and appended to in
// place. The file: magic, the CRC register over the payload (seeded with all ones, not
// inverted, so it extends over appended bytes without the payload read again), then one
// length-prefixed relative path per entry.
#include "provider/core/persistence_obj.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "provider/core/instance_file.h"
#include "provider/core/support/Wz4Crc32.h"

namespace {

std::atomic<VyxCIMPersistenceObj::AppendStep> gAppendStep{nullptr};

std::string FullPath(const char* relativePath) {
    QarnString root;
    VyxCIMPersistenceObj::GetRootPath(root);
    return std::string(root.c_str()) + relativePath;
}

std::uint32_t Le32(const std::string& bytes, size_t at) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

std::uint32_t Crc(const char* data, size_t length, std::uint32_t seed) {
    return Wz4ComputeCrc32(reinterpret_cast<const unsigned char*>(data), static_cast<unsigned>(length), seed);
}

VyxCIMPersistenceObj::FileIdentity IdentityOf(const struct stat& st) {
    VyxCIMPersistenceObj::FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.changed = static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(st.st_ctim.tv_nsec);
    return id;
}

// The payload's length that the stored CRC covers: all of it, else the longest prefix ending
// where an entry ends; npos when none.
size_t CoveredLength(const std::string& bytes, std::uint32_t stored) {
    const char* payload = bytes.data() + kKeyFileHeaderSize;
    const size_t length = bytes.size() - kKeyFileHeaderSize;
    if (Crc(payload, length, 0xFFFFFFFF) == stored) return length;
    size_t covered = std::string::npos;
    std::uint32_t crc = 0xFFFFFFFF;
    if (crc == stored) covered = 0;
    for (size_t at = 0; length - at >= 4;) {
        const std::uint32_t n = Le32(bytes, kKeyFileHeaderSize + at);
        if (n > length - at - 4) break;
        crc = Crc(payload + at, 4 + static_cast<size_t>(n), crc);
        at += 4 + static_cast<size_t>(n);
        if (crc == stored) covered = at;
    }
    return covered;
}

// The descriptor is the key file the stamp describes: the same file, of the same length, whose
// header holds the stamp's CRC (a copy of the same length written over it within the
// file system's time step shows its other CRC).
bool IsStamped(int fd, const VyxCIMPersistenceObj::KeyFileStamp& stamp) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(IdentityOf(st) == stamp.file) ||
        static_cast<std::uint64_t>(st.st_size) != stamp.size)
        return false;
    std::string header(kKeyFileHeaderSize, '\0');
    return pread(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
           Le32(header, 0) == kPersistenceMagic && Le32(header, 4) == stamp.crc;
}

bool WriteAllAt(int fd, const char* data, size_t length, off_t at) {
    for (size_t done = 0; done < length;) {
        const ssize_t n = pwrite(fd, data + done, length - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool VyxCIMPersistenceObj::ReadKeyFile(const QarnString& relativePath, QarnString& payload, bool* whole,
                                       KeyFileStamp* stamp) {
    std::string bytes;
    struct stat st;
    if (!instance_file::ReadWhole(FullPath(relativePath.c_str()), bytes, st)) return false;
    if (bytes.size() < kKeyFileHeaderSize || Le32(bytes, 0) != kPersistenceMagic) return false;
    const std::uint32_t stored = Le32(bytes, 4);
    const size_t covered = CoveredLength(bytes, stored);
    if (covered == std::string::npos) return false;
    payload = QarnString(bytes.substr(kKeyFileHeaderSize, covered));
    if (whole) *whole = covered == bytes.size() - kKeyFileHeaderSize;
    if (stamp) {
        stamp->file = IdentityOf(st);
        stamp->size = bytes.size();
        stamp->crc = stored;
    }
    return true;
}

VyxCIMPersistenceObj::Appended VyxCIMPersistenceObj::AppendToKeyFile(const QarnString& entries,
                                                                     const char* relativePath,
                                                                     KeyFileStamp& stamp) {
    const std::string path = FullPath(relativePath);
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Appended::kNotTheFile;
    if (!IsStamped(fd, stamp)) {
        close(fd);
        return Appended::kNotTheFile;
    }
    const std::string& bytes = entries.str();
    const std::uint32_t crc = Crc(bytes.data(), bytes.size(), stamp.crc);
    char stored[4], old[4];
    for (unsigned i = 0; i < 4; ++i) {
        stored[i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
        old[i] = static_cast<char>((stamp.crc >> (8 * i)) & 0xFF);
    }
    const off_t end = static_cast<off_t>(stamp.size);
    // The entries are on disk before the CRC that covers them: until the CRC is, the old CRC
    // still covers the old payload, which the reader then takes as the file's content.
    bool ok = WriteAllAt(fd, bytes.data(), bytes.size(), end) && fdatasync(fd) == 0;
    if (ok) {
        if (AppendStep step = gAppendStep.load()) step(path.c_str());
        ok = WriteAllAt(fd, stored, 4, 4) && fdatasync(fd) == 0;
    }
    if (!ok) {
        // What was there: the old CRC and the old length.
        const int failure = errno;
        WriteAllAt(fd, old, 4, 4);
        if (ftruncate(fd, end) == 0) fdatasync(fd);
        close(fd);
        LogLine("cannot write %s: %s", path.c_str(), std::strerror(failure));
        return Appended::kFailed;
    }
    struct stat st;
    if (fstat(fd, &st) == 0) stamp.file = IdentityOf(st);
    else stamp.file = FileIdentity{};  // unknown: the next write makes the file anew
    stamp.size += bytes.size();
    stamp.crc = crc;
    close(fd);
    return Appended::kDone;
}

bool VyxCIMPersistenceObj::IsKeyFileAsStamped(const char* relativePath, const KeyFileStamp& stamp) {
    const int fd = open(FullPath(relativePath).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool stamped = IsStamped(fd, stamp);
    close(fd);
    return stamped;
}

bool VyxCIMPersistenceObj::GetFileIdentity(const QarnString& relativePath, FileIdentity& out) {
    struct stat st;
    if (lstat(FullPath(relativePath.c_str()).c_str(), &st) != 0) return false;
    out = IdentityOf(st);
    return true;
}

void VyxCIMPersistenceObj::SetAppendStepHook(AppendStep step) { gAppendStep = step; }
