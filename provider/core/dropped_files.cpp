#include "provider/core/dropped_files.h"

#include <deque>
#include <mutex>
#include <vector>

namespace dropped_files {
namespace {

struct Dropped {
    QarnString path;
    VyxCIMPersistenceObj::FileIdentity file;  // the file that was dropped
};

// A leaf lock: held only to queue and take entries, never while a file is touched.
std::mutex gLock;
std::deque<Dropped>& Queue() {
    static auto* queue = new std::deque<Dropped>;
    return *queue;
}

}  // namespace

void Drop(const QarnString& relativePath) {
    Dropped d{relativePath, {}};
    if (!VyxCIMPersistenceObj::GetFileIdentity(relativePath, d.file)) return;  // no file to remove
    std::lock_guard<std::mutex> lock(gLock);
    Queue().push_back(std::move(d));
}

std::size_t RemoveSome(std::size_t most) {
    std::vector<Dropped> turn;
    {
        std::lock_guard<std::mutex> lock(gLock);
        while (turn.size() < most && !Queue().empty()) {
            turn.push_back(std::move(Queue().front()));
            Queue().pop_front();
        }
    }
    // A file written anew at the path since (a new instance of the same key) stays.
    for (const Dropped& d : turn) {
        VyxCIMPersistenceObj::FileIdentity now;
        if (VyxCIMPersistenceObj::GetFileIdentity(d.path, now) && now == d.file)
            VyxCIMPersistenceObj::RemoveRelativeFilePath(d.path);
    }
    return turn.size();
}

std::size_t Pending() {
    std::lock_guard<std::mutex> lock(gLock);
    return Queue().size();
}

}  // namespace dropped_files
