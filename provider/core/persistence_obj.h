#pragma once
// Root of every object the provider keeps on disk between runs: the binary file format (instance
// files, collection key files, typed little-endian payloads) and the file tree under the
// persistence root.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "provider/core/support/QarnStringT.h"

using QarnString = QarnStringT<char>;

constexpr std::uint32_t kPersistenceMagic = 0xDB888888;
constexpr unsigned kInstanceHeaderSize = 12;  // magic, CRC, class version
constexpr unsigned kKeyFileHeaderSize = 8;    // magic, CRC

class VyxCIMPersistenceObj {
public:
    VyxCIMPersistenceObj() = default;
    virtual ~VyxCIMPersistenceObj() = default;

    // Writes an instance file (instance_file.h: made at its name, or replaced by a flushed copy
    // renamed over it); 0 on success, 1 when it could not be written.
    virtual int Serialize(const QarnString& payload, QarnString relativePath,
                          std::uint32_t classVersion);
    // Derived classes read their fields, then end here; 0 accepted, 3 expired.
    virtual int Deserialize(QarnString* payload);
    virtual bool IsExpired();

    // Typed payload writers; each appends one field and answers true.
    static bool WriteProperty(QarnString* buf, bool value);
    static bool WriteProperty(QarnString* buf, float value);
    static bool WriteProperty(QarnString* buf, std::uint16_t value);
    static bool WriteProperty(QarnString* buf, std::uint32_t value);
    static bool WriteProperty(QarnString* buf, std::uint64_t value);
    static bool WriteProperty(QarnString* buf, const QarnString& value);
    static bool WriteProperty(QarnString* buf, const std::vector<std::uint16_t>& value);

    // Typed payload readers: read at offset and advance it. A field that would extend past the
    // end of the payload is refused (false, offset and output unchanged).
    static bool ReadProperty(const QarnString* buf, std::uint32_t& offset, bool& out);
    static bool ReadProperty(const QarnString* buf, std::uint32_t& offset, float& out);
    static bool ReadProperty(const QarnString* buf, std::uint32_t& offset, std::uint16_t& out);
    static bool ReadProperty(const QarnString* buf, std::uint32_t& offset, std::uint32_t& out);
    static bool ReadProperty(const QarnString* buf, std::uint32_t& offset, std::uint64_t& out);
    static bool ReadProperty(const QarnString* buf, std::uint32_t& offset, QarnString& out);
    static bool ReadProperty(const QarnString* buf, std::uint32_t& offset,
                             std::vector<std::uint16_t>& out);

    // Walks a key file's payload: one relative path per call; false at the end or on a
    // truncated item.
    static bool GetBufferNextItem(const QarnString* buf, std::uint32_t& offset, QarnString& item);

    // The persistence root, "/QARN/Ethernet/" under the system root.
    static void GetRootPath(QarnString& out);
    // File name of an instance key: "/" followed by an injective encoding of the key.
    static void GetProcessedName(const QarnString& key, QarnString& out);
    // Prefixes the root and creates the missing directories (owner-only access).
    static void ProcessFilePath(QarnString& path);
    static bool IsValidBuffer(const QarnString& payload, std::uint32_t crc, std::uint32_t magic);
    // Reads an instance file whose class version is at least minVersion.
    static bool GetFileBuffer(const QarnString& relativePath, std::uint32_t minVersion,
                              QarnString& payload);
    // Reads a collection key file (ReadKeyFile).
    static bool GetFileBuffer(const QarnString& relativePath, QarnString& payload);

    // Who the file at a relative path is: its inode and the time of its last change; false when
    // there is none. A file written anew (a new file renamed over the path) is another one.
    struct FileIdentity {
        std::uint64_t device = 0, inode = 0, changed = 0;
        bool operator==(const FileIdentity& o) const {
            return device == o.device && inode == o.inode && changed == o.changed;
        }
    };
    static bool GetFileIdentity(const QarnString& relativePath, FileIdentity& out);

    // A key file as this process last read or wrote it: the file, its length and the CRC it
    // stores. An append goes only to the file so described (key_file.cpp).
    struct KeyFileStamp {
        FileIdentity file;
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
    };
    // Writes a collection key file atomically (a new file renamed over the old one); false when
    // it could not be written, the old file then left as it was. Stamp, when given, describes
    // the file written.
    static bool WriteToKeyFile(const QarnString& payload, const char* relativePath,
                               KeyFileStamp* stamp = nullptr);
    // Reads a collection key file. An append cut short by a crash leaves the CRC of the payload
    // before it: a file whose CRC does not cover its whole payload is read as the longest
    // prefix, ending where an entry ends, that it covers (whole false; such a file is rewritten
    // before anything is appended to it). Stamp, when given, describes the file read.
    static bool ReadKeyFile(const QarnString& relativePath, QarnString& payload, bool* whole = nullptr,
                            KeyFileStamp* stamp = nullptr);
    // Appends entries (WriteProperty strings) to a key file in place: the entries reach the disk
    // first, then the CRC extended over them, so that a crash leaves the old CRC over the old
    // payload or the new one over the whole. Only to the file the stamp describes (same file,
    // same length), which it then describes again. kNotTheFile: the file is another one or
    // missing, nothing written; kFailed: a write failed, the file cut back to what it was.
    enum class Appended { kDone, kNotTheFile, kFailed };
    // Whether the key file is still the one the stamp describes.
    static bool IsKeyFileAsStamped(const char* relativePath, const KeyFileStamp& stamp);
    static Appended AppendToKeyFile(const QarnString& entries, const char* relativePath, KeyFileStamp& stamp);
    // For tests: called with the key file's full path once an append's entries are on disk and
    // before its CRC is written (the moment a crash leaves the old CRC before new entries);
    // null removes it.
    using AppendStep = void (*)(const char* fullPath);
    static void SetAppendStepHook(AppendStep step);
    static void RemoveRelativeFilePath(const QarnString& relativePath);
    // The instance files (below a collection's folder, not its key file) this thread removed:
    // housekeeping leaves them to the provider's remover, so a call's thread removes none.
    static std::size_t InstanceFilesRemovedOnThisThread();
    // Renames one relative path to another inside the root (directories created as needed).
    static bool RenameRelativeFilePath(const QarnString& from, const QarnString& to);
    static bool RelativeFileExists(const QarnString& relativePath);
    // A relative path read from a key file must stay inside the persistence root.
    static bool IsSafeRelativePath(const QarnString& relativePath);
    // The relative paths of the regular files under a folder of the root, in byte order. Names
    // with a dot are left-over temporary files of interrupted writes: listed only on request.
    static void ListRelativeFiles(const QarnString& folder, std::vector<QarnString>& out,
                                  bool withLeftovers = false);
    // Removes the temporary copies ("<key file>.XXXXXX") that writes of a key file interrupted
    // by a crash left beside it.
    static void RemoveLeftoverCopies(const QarnString& keyFile);

    // One line of the provider's log (qarnlog::Line: the CIM server's error output). Failed
    // writes are logged here; tests may catch the lines instead (null restores the default).
    using LogSink = void (*)(const char* line);
    static void SetLogSink(LogSink sink);
    static void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
