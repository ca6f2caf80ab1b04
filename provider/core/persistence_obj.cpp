/*
 * Turns typed fields into little-endian payloads and back, and stores payloads below one root
 * folder behind a header of magic and CRC. Instance files pass through Serialize and GetFileBuffer
 * with a class version in the header; a key file carries none and is replaced whole by
 * WriteToKeyFile. Payloads hold no type marks, so fields have to be read in the order and with the
 * types they were written. Folder removal takes instance_file::FolderLock exclusively and renaming
 * shares it, so a new folder is not removed before the renamed file is in it.
 */
#include "provider/core/persistence_obj.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "provider/core/instance_file.h"
#include "provider/core/support/QarnLogLine.h"
#include "provider/core/support/Wz4Crc32.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace {

// Long keys are cut into directory levels so that no file name exceeds the file system's limit.
constexpr size_t kMaxNameSegment = 200;

// The CRC covers the payload alone; the magic and the class version lie outside it.
std::uint32_t PayloadCrc(const QarnString& payload) {
    const std::string& b = payload.str();
    return Wz4ComputeCrc32(reinterpret_cast<const unsigned char*>(b.data()),
                           static_cast<unsigned>(b.size()), 0xFFFFFFFF);
}

// Lowest byte first, whatever the machine's own order: 0x1234 with width 2 gives the bytes 34 12.
void AppendLe(std::string& out, std::uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Does no bounds check: callers first make sure that at + width lies within the string.
std::uint64_t LoadLe(const std::string& in, size_t at, unsigned width) {
    std::uint64_t v = 0;
    // The cast to unsigned char comes first because a byte such as 0x80 could otherwise be
    // sign-extended and set all the higher bits of the result.
    for (unsigned i = 0; i < width; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

// True when width bytes can be read at offset.
bool Fits(const QarnString* buf, std::uint32_t offset, std::uint64_t width) {
    // The sum is made in 64 bits so that a huge length from a damaged file cannot wrap: offset 8
    // plus 0xFFFFFFFF would be 7 in 32 bits and seem to fit.
    return static_cast<std::uint64_t>(offset) + width <= buf->str().size();
}

template <typename T>
bool ReadUnsigned(const QarnString* buf, std::uint32_t& offset, T& out) {
    if (!Fits(buf, offset, sizeof(T))) return false;
    out = static_cast<T>(LoadLe(buf->str(), offset, sizeof(T)));
    offset += sizeof(T);
    return true;
}

// The root ends in a slash, so the relative path is joined to it without another one.
std::string FullPath(const QarnString& relativePath) {
    QarnString root;
    VyxCIMPersistenceObj::GetRootPath(root);
    return std::string(root.c_str()) + relativePath.c_str();
}

// Walks the tree depth first, carrying the full path for the system calls and the relative one for
// the result. A folder that cannot be opened adds nothing.
void ListFiles(const std::string& dir, const std::string& relative, bool withLeftovers,
               std::vector<QarnString>& out) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // lstat does not follow symbolic links, so a link is neither listed nor entered, and the
        // walk cannot leave the folder or loop through one.
        if (lstat((dir + "/" + name).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) ListFiles(dir + "/" + name, relative + "/" + name, withLeftovers, out);
        else if (S_ISREG(st.st_mode) && (withLeftovers || name.find('.') == std::string::npos))
            out.emplace_back(relative + "/" + name);
    }
    closedir(d);
}

// A null classVersion gives the 8-byte key file header; otherwise the version follows as bytes 8
// to 11 of an instance file's header.
std::string Header(const QarnString& payload, const std::uint32_t* classVersion) {
    std::string out;
    AppendLe(out, kPersistenceMagic, 4);
    AppendLe(out, PayloadCrc(payload), 4);
    if (classVersion) AppendLe(out, *classVersion, 4);
    return out;
}

// The output payload is assigned only after every check has passed, so a refused file leaves it as
// it was.
bool ReadInstanceFile(const QarnString& relativePath, std::uint32_t minVersion, QarnString& payload) {
    std::string bytes;
    if (!instance_file::Read(FullPath(relativePath), bytes)) return false;
    // Has to precede the LoadLe calls, which do not check the length. A file of exactly 12 bytes
    // passes here and has an empty payload.
    if (bytes.size() < kInstanceHeaderSize) return false;
    const auto magic = static_cast<std::uint32_t>(LoadLe(bytes, 0, 4));
    const auto crc = static_cast<std::uint32_t>(LoadLe(bytes, 4, 4));
    QarnString rest(bytes.substr(kInstanceHeaderSize));
    if (!VyxCIMPersistenceObj::IsValidBuffer(rest, crc, magic)) return false;
    // Only older versions are refused: with minVersion 3, a file of version 2 fails and one of
    // version 4 is read.
    if (static_cast<std::uint32_t>(LoadLe(bytes, 8, 4)) < minVersion) return false;
    payload = rest;
    return true;
}

}  // namespace

int VyxCIMPersistenceObj::Serialize(const QarnString& payload, QarnString relativePath,
                                    std::uint32_t classVersion) {
    // Folders are made only when the write finds one missing (instance_file.h).
    return instance_file::Write(FullPath(relativePath), Header(payload, &classVersion) + payload.str()) ? 0 : 1;
}

// The base class has no fields to read, so it accepts without looking at the payload.
int VyxCIMPersistenceObj::Deserialize(QarnString*) { return 0; }

bool VyxCIMPersistenceObj::IsExpired() { return false; }

bool VyxCIMPersistenceObj::WriteProperty(QarnString* buf, bool value) {
    // A bool takes four bytes in the file. The cast selects the uint32_t overload; a plain int
    // would make the call ambiguous.
    return WriteProperty(buf, static_cast<std::uint32_t>(value ? 1 : 0));
}

bool VyxCIMPersistenceObj::WriteProperty(QarnString* buf, float value) {
    std::uint32_t bits;
    static_assert(sizeof bits == sizeof value);
    // Copies the bit pattern, so the value comes back exactly; a cast would turn 1.5 into 1.
    std::memcpy(&bits, &value, sizeof bits);
    return WriteProperty(buf, bits);
}

bool VyxCIMPersistenceObj::WriteProperty(QarnString* buf, std::uint16_t value) {
    std::string b;
    AppendLe(b, value, 2);
    buf->Append(b.data(), 2);
    return true;
}

bool VyxCIMPersistenceObj::WriteProperty(QarnString* buf, std::uint32_t value) {
    std::string b;
    AppendLe(b, value, 4);
    buf->Append(b.data(), 4);
    return true;
}

bool VyxCIMPersistenceObj::WriteProperty(QarnString* buf, std::uint64_t value) {
    std::string b;
    AppendLe(b, value, 8);
    buf->Append(b.data(), 8);
    return true;
}

// A four-byte length and then the bytes, with no terminator: "abc" takes 7 bytes, 03 00 00 00 61
// 62 63.
bool VyxCIMPersistenceObj::WriteProperty(QarnString* buf, const QarnString& value) {
    WriteProperty(buf, static_cast<std::uint32_t>(value.GetLength()));
    buf->Append(value.str().data(), value.GetLength());
    return true;
}

// A four-byte count and then two bytes for each element, so {1, 2} takes 8 bytes and an empty
// vector 4.
bool VyxCIMPersistenceObj::WriteProperty(QarnString* buf, const std::vector<std::uint16_t>& value) {
    WriteProperty(buf, static_cast<std::uint32_t>(value.size()));
    for (std::uint16_t v : value) WriteProperty(buf, v);
    return true;
}

bool VyxCIMPersistenceObj::ReadProperty(const QarnString* buf, std::uint32_t& offset, bool& out) {
    std::uint32_t v;
    if (!ReadUnsigned(buf, offset, v)) return false;
    if (v > 1) return false;  // the offset stays advanced: the field was there, its value is bad
    out = v == 1;
    return true;
}

bool VyxCIMPersistenceObj::ReadProperty(const QarnString* buf, std::uint32_t& offset, float& out) {
    std::uint32_t bits;
    if (!ReadUnsigned(buf, offset, bits)) return false;
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

bool VyxCIMPersistenceObj::ReadProperty(const QarnString* buf, std::uint32_t& offset,
                                        std::uint16_t& out) {
    return ReadUnsigned(buf, offset, out);
}

bool VyxCIMPersistenceObj::ReadProperty(const QarnString* buf, std::uint32_t& offset,
                                        std::uint32_t& out) {
    return ReadUnsigned(buf, offset, out);
}

bool VyxCIMPersistenceObj::ReadProperty(const QarnString* buf, std::uint32_t& offset,
                                        std::uint64_t& out) {
    return ReadUnsigned(buf, offset, out);
}

bool VyxCIMPersistenceObj::ReadProperty(const QarnString* buf, std::uint32_t& offset,
                                        QarnString& out) {
    // Reading advances the copy in at, so when the length can be read but the text is cut short,
    // the caller's offset still points at the length.
    std::uint32_t at = offset, n;
    if (!ReadUnsigned(buf, at, n) || !Fits(buf, at, n)) return false;
    out = QarnString(buf->str().substr(at, n));
    offset = at + n;
    return true;
}

bool VyxCIMPersistenceObj::ReadProperty(const QarnString* buf, std::uint32_t& offset,
                                        std::vector<std::uint16_t>& out) {
    std::uint32_t at = offset, k;
    // The whole array is checked before the first element is stored, so a damaged count adds
    // nothing to out. 2ull keeps the product in 64 bits: a count of 0x80000000 doubled in 32 bits
    // would be 0.
    if (!ReadUnsigned(buf, at, k) || !Fits(buf, at, 2ull * k)) return false;
    for (std::uint32_t i = 0; i < k; ++i) {
        std::uint16_t v = 0;
        ReadUnsigned(buf, at, v);
        // Elements are added after whatever out already holds; it is not cleared first.
        out.push_back(v);
    }
    offset = at;
    return true;
}

bool VyxCIMPersistenceObj::GetBufferNextItem(const QarnString* buf, std::uint32_t& offset,
                                             QarnString& item) {
    // Both the end and a truncated item answer false. The offset tells them apart: at the end it
    // has reached the payload's size, while before a truncated item it stays short of it.
    if (offset >= buf->str().size()) return false;
    return ReadProperty(buf, offset, item);
}

void VyxCIMPersistenceObj::GetRootPath(QarnString& out) {
    out = QarnString(qvu::SysPath("/QARN/Ethernet/"));
}

void VyxCIMPersistenceObj::GetProcessedName(const QarnString& key, QarnString& out) {
    // Letters, digits and '-' stand for themselves; every other byte, the escape '_' included,
    // becomes "_XX". Distinct keys therefore always give distinct names.
    static const char kHex[] = "0123456789ABCDEF";
    // For example, "a/b_1" becomes "/a_2Fb_5F1". A dot is escaped too, as "_2E", so the names made
    // here contain none, which lets ListFiles take a dot as the sign of a leftover.
    std::string name;
    for (unsigned char c : key.str()) {
        if (std::isalnum(c) || c == '-') {
            name.push_back(static_cast<char>(c));
        } else {
            name.push_back('_');
            name.push_back(kHex[c >> 4]);
            name.push_back(kHex[c & 0xF]);
        }
    }
    if (name.empty()) name.push_back('_');  // a lone escape never comes from a non-empty key
    std::string result;
    // An encoded name of 450 characters gives two folder levels of 200 and a file name of 50.
    for (size_t at = 0; at < name.size() || at == 0; at += kMaxNameSegment) {
        result += '/';
        result += name.substr(at, kMaxNameSegment);
    }
    out = QarnString(result);
}

// Changes path in place from relative to full, so it must be called only once on a given string; a
// second call would add the root again.
void VyxCIMPersistenceObj::ProcessFilePath(QarnString& path) {
    QarnString root;
    GetRootPath(root);
    std::string full = std::string(root.c_str()) + path.c_str();
    path = QarnString(full);
    instance_file::MakeFoldersAbove(full);
}

bool VyxCIMPersistenceObj::IsValidBuffer(const QarnString& payload, std::uint32_t crc,
                                         std::uint32_t magic) {
    return magic == kPersistenceMagic && PayloadCrc(payload) == crc;
}

bool VyxCIMPersistenceObj::WriteToKeyFile(const QarnString& payload, const char* relativePath,
                                          KeyFileStamp* stamp) {
    std::string bytes = Header(payload, nullptr) + payload.str();
    QarnString path(relativePath);
    ProcessFilePath(path);
    if (!instance_file::ReplaceAtomically(path.c_str(), bytes)) return false;
    if (stamp) {
        // An unknown file is one that the next append leaves alone (it writes the file anew).
        if (!GetFileIdentity(QarnString(relativePath), stamp->file)) stamp->file = FileIdentity{};
        // The size counts the header as well: a payload of 20 bytes gives 28.
        stamp->size = bytes.size();
        stamp->crc = PayloadCrc(payload);
    }
    return true;
}

bool VyxCIMPersistenceObj::GetFileBuffer(const QarnString& relativePath, std::uint32_t minVersion,
                                         QarnString& payload) {
    return ReadInstanceFile(relativePath, minVersion, payload);
}

// Asks ReadKeyFile for neither the whole flag nor a stamp, so a caller of this overload is not
// told when it got only a prefix.
bool VyxCIMPersistenceObj::GetFileBuffer(const QarnString& relativePath, QarnString& payload) {
    return ReadKeyFile(relativePath, payload);
}

namespace {
// One counter per thread, so it needs no lock and shows a thread only its own removals.
thread_local std::size_t tInstanceFilesRemoved = 0;
}  // namespace

std::size_t VyxCIMPersistenceObj::InstanceFilesRemovedOnThisThread() { return tInstanceFilesRemoved; }

void VyxCIMPersistenceObj::RemoveRelativeFilePath(const QarnString& relativePath) {
    // When the unlink fails, nothing is counted and no folder is touched.
    if (unlink(FullPath(relativePath).c_str()) != 0) return;
    // A path without a slash names a file directly under the root, such as a key file, and is not
    // counted.
    if (relativePath.str().find('/') != std::string::npos) ++tInstanceFilesRemoved;
    // The folders that held only this file go with it, innermost first, up to the collection's
    // own folder (the first part of the path), which stays; a folder with anything left stays,
    // and so does one a writer is about to fill: the removal waits for every writer between its
    // folders and its entry (instance_file::FolderLock; the hook tells tests when it waits).
    std::unique_lock<std::shared_mutex> removal(instance_file::FolderLock(), std::try_to_lock);
    // The lock is tried first so that the hook hears of the wait before this thread blocks.
    if (!removal.owns_lock()) {
        instance_file::Reached(instance_file::Step::kRemovalWaits, FullPath(relativePath));
        removal.lock();
    }
    std::string dir = relativePath.str();
    // For "links/a/b" the first pass removes "links/a"; the second is left with "links", which has
    // no slash, and stops.
    for (size_t slash; (slash = dir.rfind('/')) != std::string::npos;) {
        dir.resize(slash);
        if (dir.find('/') == std::string::npos) break;
        // rmdir refuses a folder that is not empty, and its parents then still hold it, so going
        // further up would be pointless.
        if (rmdir(FullPath(QarnString(dir)).c_str()) != 0) break;
    }
}

bool VyxCIMPersistenceObj::RenameRelativeFilePath(const QarnString& from, const QarnString& to) {
    QarnString target = to;
    // The folders made stay until the file is in them.
    const std::shared_lock<std::shared_mutex> use(instance_file::FolderLock());
    ProcessFilePath(target);
    instance_file::Reached(instance_file::Step::kFoldersMade, target.c_str());
    return rename(FullPath(from).c_str(), target.c_str()) == 0;
}

// stat follows symbolic links, unlike the lstat in ListFiles, so a link to a regular file counts
// as existing here.
bool VyxCIMPersistenceObj::RelativeFileExists(const QarnString& relativePath) {
    struct stat st;
    return stat(FullPath(relativePath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool VyxCIMPersistenceObj::IsSafeRelativePath(const QarnString& relativePath) {
    const std::string& p = relativePath.str();
    // A zero byte is refused because the path later goes to the system as a C string, which would
    // end there and name another file than the one checked.
    if (p.empty() || p.front() == '/' || p.find('\0') != std::string::npos) return false;
    size_t at = 0;
    // The bound includes p.size() so that a trailing slash gets one more pass: "a/" ends with an
    // empty part and is refused, as are "a//b" and "a/../b", while "a..b" is accepted.
    while (at <= p.size()) {
        size_t end = p.find('/', at);
        if (end == std::string::npos) end = p.size();
        std::string part = p.substr(at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

void VyxCIMPersistenceObj::ListRelativeFiles(const QarnString& folder, std::vector<QarnString>& out,
                                             bool withLeftovers) {
    // A refused folder leaves out as it was, with no error reported.
    if (!IsSafeRelativePath(folder)) return;
    ListFiles(FullPath(folder), folder.c_str(), withLeftovers, out);
    // readdir gives no fixed order, hence the sort. It covers the whole vector, including paths
    // the caller had already put there.
    std::sort(out.begin(), out.end());
}

void VyxCIMPersistenceObj::RemoveLeftoverCopies(const QarnString& keyFile) {
    if (!IsSafeRelativePath(keyFile)) return;
    const std::string full = FullPath(keyFile);
    const size_t slash = full.rfind('/');
    // The dot is part of base, so for the key file "links" the name "links.a1B2c3" matches, while
    // "links.bak" and "links2" do not.
    const std::string dir = full.substr(0, slash), base = full.substr(slash + 1) + ".";
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> leftovers;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // mkstemp's six letters or digits after the key file's name.
        if (name.size() != base.size() + 6 || name.compare(0, base.size(), base) != 0) continue;
        if (!std::all_of(name.begin() + static_cast<long>(base.size()), name.end(),
                         [](unsigned char c) { return std::isalnum(c) != 0; }))
            continue;
        struct stat st;
        if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) leftovers.push_back(name);
    }
    closedir(d);
    // Names are gathered first and removed after closedir, so the folder does not change while it
    // is being read.
    for (const std::string& name : leftovers) unlink((dir + "/" + name).c_str());
}

void VyxCIMPersistenceObj::SetLogSink(LogSink sink) { qarnlog::SetSink(sink); }

void VyxCIMPersistenceObj::LogLine(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // A line longer than 1023 characters is cut; vsnprintf still ends it with a zero byte.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished text is passed as an argument, not as the format, so a percent sign in it is
    // printed as it stands.
    qarnlog::Line("%s", line);
}
