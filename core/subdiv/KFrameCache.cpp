/*
 * Keeps blocks of tangent frames in one process-wide list ordered by last use, within a byte
 * budget. Find moves a hit to the front and Keep inserts there, while Trim drops blocks from the
 * back until the byte sum fits the room. The list and its sum are touched only under the mutex;
 * the room and the served count are atomics, so they can be read without it.
 */
#include "core/subdiv/KFrameCache.h"

#include <atomic>
#include <list>
#include <mutex>
#include <utility>

namespace DorvantaSDK {

namespace {

struct Store {
    std::mutex mutex;
    // Most recently used first.
    std::list<std::pair<KFrameCache::Key, std::shared_ptr<const KFrameCache::Frames>>> blocks;
    size_t bytes = 0;
    std::atomic<size_t> room{size_t(256) << 20};
    std::atomic<uint64_t> served{0};

    void Trim(size_t limit)
    {
        while (bytes > limit && !blocks.empty()) {
            bytes -= blocks.back().second->Bytes();
            blocks.pop_back();
        }
    }

    static Store& Get()
    {
        // Never destroyed: bases may turn while static objects go away at exit.
        static Store* store = new Store;
        return *store;
    }
};

constexpr size_t kCornerBytes = sizeof(KFrameCache::Corner);

}  // namespace

std::shared_ptr<const KFrameCache::Frames> KFrameCache::Find(const Key& key)
{
    Store& s = Store::Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.blocks.begin(); it != s.blocks.end(); ++it) {
        if (!(it->first == key)) continue;
        // Splice relinks the node without copying it. The caller gets a shared_ptr, so its frames
        // outlive a later Trim of this block.
        s.blocks.splice(s.blocks.begin(), s.blocks, it);
        s.served.fetch_add(1, std::memory_order_relaxed);
        return s.blocks.front().second;
    }
    return nullptr;
}

bool KFrameCache::Fits(int corners)
{
    // With the default room of 268435456 bytes a block may take up to 67108864. A room of 0
    // refuses every block, since corners is at least 1 here.
    return corners > 0 && (size_t)corners * kCornerBytes <= Store::Get().room.load() / 4;
}

void KFrameCache::Keep(const Key& key, std::shared_ptr<const Frames> frames)
{
    if (!frames || frames->corners.size() != (size_t)key.count || !Fits(key.count))
        return;
    Store& s = Store::Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.blocks.begin(); it != s.blocks.end(); ++it)
        if (it->first == key) {
            // Another thread kept the same block meanwhile: the same frames.
            s.blocks.splice(s.blocks.begin(), s.blocks, it);
            return;
        }
    // The size has to be added before the move below, which leaves frames null. Trim subtracts the
    // same Bytes() later, so the sum stays exact only while kept frames never change.
    s.bytes += frames->Bytes();
    s.blocks.emplace_front(key, std::move(frames));
    s.Trim(s.room.load());
}

void KFrameCache::SetRoom(size_t bytes)
{
    Store& s = Store::Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Stored under the lock, so a Keep that is inserting either trims to the new room itself or
    // has its block trimmed here.
    s.room.store(bytes);
    s.Trim(bytes);
}

size_t KFrameCache::Room() { return Store::Get().room.load(); }

void KFrameCache::Clear()
{
    Store& s = Store::Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.Trim(0);
}

uint64_t KFrameCache::Served() { return Store::Get().served.load(); }

}  // namespace DorvantaSDK
