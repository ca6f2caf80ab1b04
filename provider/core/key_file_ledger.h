#pragma once
// What a persistent collection's key file lists, kept by the collection under its lock (mCS),
// so that bringing the file in step with the collection costs what changed, not what the
// collection holds (after a day of self tests a record link's key file named some 5,000 files,
// and every add and every removal wrote them all again). The rule:
// - the file lists every live instance (one filed in the collection); an add appends its entry
//   in place (AppendToKeyFile: entries first, then the CRC over them);
// - a removal writes nothing: the entry stays listed, dead. Its instance file is gone (removed
//   with the instance) or past its date (left to the remover), and a load skips a listed file it
//   cannot read and drops one that has expired, so a dead entry brings nothing back;
// - no path is listed twice: an add of a path still listed, live or dead, appends nothing;
// - the file is written anew (temporary file, flush, rename) when the dead entries outnumber the
//   live ones, so it never lists more than twice what the collection holds, and whenever it
//   cannot be appended to: missing, not the file this process last left (another writer, a
//   restored copy), read damaged or cut short, listing a path twice, or a write failed; and when
//   a removed instance's file could not be removed. It is removed when nothing is live.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "provider/core/persistence_obj.h"

class KeyFileLedger {
public:
    // An instance was filed in the collection at path.
    void Filed(const QarnString& path);
    // The instance filed at path left the collection.
    void Left(const QarnString& path);
    // Every instance left (the collection was emptied).
    void AllLeft();
    // The next Sync writes the file anew, listing the live paths alone.
    void WriteAnew() { mKnown = false; }
    // What a load of the (empty) collection read: the file's entries and, for a file read whole,
    // its stamp; null when the file was missing, damaged or read short.
    void Read(const std::vector<QarnString>& entries, const VyxCIMPersistenceObj::KeyFileStamp* stamp);
    // Brings the key file in step with the live paths by the rule above; false when it could not
    // be written (the file then is as it was, or the prefix a reader takes; the next call writes
    // it anew).
    bool Sync(const char* keyFile);

    std::size_t Live() const { return mLive; }
    std::size_t Dead() const { return mDead; }

private:
    struct Entry {
        bool live = false;
        bool written = false;  // listed in the file (else waiting to be appended)
    };
    bool Rewrite(const char* keyFile);
    // The entries after the written ones: the live ones become written, the others are forgotten.
    void CommitPending();
    void Clear();

    std::unordered_map<std::string, Entry> mEntries;
    std::vector<std::string> mOrder;  // the written paths in the file's order, then the waiting ones
    std::size_t mWritten = 0;         // mOrder's first mWritten are in the file
    std::size_t mLive = 0;            // live entries, written or waiting
    std::size_t mDead = 0;            // written entries whose instance left
    bool mKnown = false;              // mStamp describes the file as this process left it
    VyxCIMPersistenceObj::KeyFileStamp mStamp;
};
