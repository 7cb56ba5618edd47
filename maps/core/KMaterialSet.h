#pragma once

#include <vector>

namespace DorvantaSDK {

class KMaterial;
class KNode;

// The materials of a node's mesh, indexed by shading group. The stroke
// engine and the display find a triangle's textures through its material id.
class KMaterialSet {
public:
    // Shading groups at or beyond this index have no entry in the table.
    static const int kMaxGroups = 500;

    explicit KMaterialSet(KNode* node);
    virtual ~KMaterialSet();

    int GetMaterialCount() const { return static_cast<int>(materials.size()); }
    // Null for an index outside the list.
    KMaterial* GetMaterial(int index) const;
    // Null for a group outside [0, 500) or a group without a material.
    KMaterial* GetMaterialForGroup(int group) const;

    // Appends a material that the set owns from then on and makes it the
    // material of its shading group (when the group has an entry).
    void AddMaterial(KMaterial* material, int group);
    void AddUntexturedGroup(int group) { untexturedGroups.push_back(group); }
    const std::vector<int>& GetUntexturedGroups() const { return untexturedGroups; }
    // Every group back to "no material".
    void ResetGroupTable();

    KNode* GetNode() const { return node; }

protected:
    KNode* node;
    std::vector<KMaterial*> materials;
    std::vector<int> untexturedGroups;
    int groupToMaterial[kMaxGroups];

private:
    KMaterialSet(const KMaterialSet&) = delete;
    KMaterialSet& operator=(const KMaterialSet&) = delete;
};

}  // namespace DorvantaSDK
