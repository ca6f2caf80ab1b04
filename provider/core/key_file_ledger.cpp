/*
 * Keeps an in-memory account of the paths a key file lists and decides how the file catches up
 * with the collection. Filed, Left and AllLeft change only the account; Sync is the step that
 * reaches the disk, by removing, appending or rewriting. Each path in mOrder has one entry in
 * mEntries, written paths first and waiting ones from mWritten on. Read starts the account afresh,
 * so it has to come before Filed is called for the loaded instances.
 */
#include "provider/core/key_file_ledger.h"

void KeyFileLedger::Filed(const QarnString& path) {
    auto [it, added] = mEntries.try_emplace(path.str());
    if (it->second.live) return;
    it->second.live = true;
    ++mLive;
    // A waiting path that left and came back still has its place in mOrder; a second push would
    // list it twice.
    if (added) mOrder.push_back(path.str());
    else if (it->second.written) --mDead;
}

void KeyFileLedger::Left(const QarnString& path) {
    auto it = mEntries.find(path.str());
    if (it == mEntries.end() || !it->second.live) return;
    it->second.live = false;
    --mLive;
    // An entry that leaves while still waiting never reached the file, so it does not count as
    // dead.
    if (it->second.written) ++mDead;
}

void KeyFileLedger::AllLeft() {
    for (auto& [path, entry] : mEntries) {
        if (!entry.live) continue;
        entry.live = false;
        if (entry.written) ++mDead;
    }
    mLive = 0;
}

void KeyFileLedger::Read(const std::vector<QarnString>& entries, const VyxCIMPersistenceObj::KeyFileStamp* stamp) {
    Clear();
    bool twice = false;
    for (const QarnString& path : entries) {
        auto [it, added] = mEntries.try_emplace(path.str(), Entry{false, true});
        if (!added) {
            twice = true;
            continue;
        }
        mOrder.push_back(path.str());
        ++mDead;
    }
    mWritten = mOrder.size();
    // After a repeated path mWritten is smaller than the number of entries in the file, so the
    // stamp is not taken and a Sync with live paths rewrites.
    mKnown = stamp && !twice;
    if (mKnown) mStamp = *stamp;
}

void KeyFileLedger::Clear() {
    mEntries.clear();
    mOrder.clear();
    mWritten = mLive = mDead = 0;
    mKnown = false;
}

// With 3 written and A (left) and B (live) waiting, A is erased, B moves from index 4 to 3 and
// mWritten becomes 4.
void KeyFileLedger::CommitPending() {
    std::size_t kept = mWritten;
    for (std::size_t i = mWritten; i < mOrder.size(); ++i) {
        auto it = mEntries.find(mOrder[i]);
        if (!it->second.live) {
            mEntries.erase(it);
            continue;
        }
        it->second.written = true;
        if (kept != i) mOrder[kept] = std::move(mOrder[i]);
        ++kept;
    }
    mOrder.resize(kept);
    mWritten = kept;
}

bool KeyFileLedger::Rewrite(const char* keyFile) {
    QarnString payload;
    std::vector<std::string> live;
    live.reserve(mLive);
    for (const std::string& path : mOrder) {
        if (!mEntries[path].live) continue;
        VyxCIMPersistenceObj::WriteProperty(&payload, QarnString(path));
        live.push_back(path);
    }
    if (!VyxCIMPersistenceObj::WriteToKeyFile(payload, keyFile, &mStamp)) {
        mKnown = false;
        return false;
    }
    // The account changes only once the write has succeeded, so a failed attempt forgets no path.
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        if (!it->second.live) {
            it = mEntries.erase(it);
            continue;
        }
        it->second.written = true;
        ++it;
    }
    mOrder = std::move(live);
    mWritten = mOrder.size();
    mDead = 0;
    mKnown = true;
    return true;
}

bool KeyFileLedger::Sync(const char* keyFile) {
    if (mLive == 0) {
        VyxCIMPersistenceObj::RemoveRelativeFilePath(QarnString(keyFile));
        Clear();
        return true;
    }
    // With 3 live entries, 3 dead ones still allow an append, while 4 force a rewrite.
    if (mKnown && mDead <= mLive) {
        QarnString entries;
        for (std::size_t i = mWritten; i < mOrder.size(); ++i)
            if (mEntries[mOrder[i]].live) VyxCIMPersistenceObj::WriteProperty(&entries, QarnString(mOrder[i]));
        if (entries.GetLength() == 0) {
            // Nothing to add: the file only has to be the one this process left.
            CommitPending();
            if (VyxCIMPersistenceObj::IsKeyFileAsStamped(keyFile, mStamp)) return true;
        } else if (VyxCIMPersistenceObj::AppendToKeyFile(entries, keyFile, mStamp) ==
                   VyxCIMPersistenceObj::Appended::kDone) {
            CommitPending();
            return true;
        }
    }
    return Rewrite(keyFile);
}
