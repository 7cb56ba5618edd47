#pragma once

#include <vector>

namespace DorvantaSDK {

class KNode;
class KSubdivMesh;

// A cache of evaluated animation meshes, one entry per subdivided mesh.
// Kept for the engine's animation playback; it owns everything it holds.
class KAnimCache {
public:
    // An entry: first the mesh it was made for, then whatever a subclass
    // keeps for it.
    class Entry {
    public:
        explicit Entry(KSubdivMesh* m = nullptr) : mesh(m) {}
        virtual ~Entry() {}
        KSubdivMesh* mesh;
    };

    explicit KAnimCache(KNode* owner = nullptr);
    virtual ~KAnimCache();
    KAnimCache(const KAnimCache&) = delete;
    KAnimCache& operator=(const KAnimCache&) = delete;

    // Takes ownership of the entry.
    void AddEntry(Entry* entry);
    Entry* FindBySubdivMesh(const KSubdivMesh* mesh) const;
    int GetEntryCount() const { return (int)entries.size(); }

    unsigned char flags[4];
    KNode* owner;
    Entry* first;   // owned
    Entry* second;  // owned
    std::vector<Entry*> entries;
};

}  // namespace DorvantaSDK
