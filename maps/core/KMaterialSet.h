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
    int GetNumMaterials() const { return GetMaterialCount(); }
    // Null for an index outside the list.
    KMaterial* GetMaterial(int index) const;
    // Null for a group outside [0, 500) or a group without a material.
    KMaterial* GetMaterialForGroup(int group) const;

    // Appends a material that the set owns from then on and makes it the
    // material of its shading group (when the group has an entry).
    void AddMaterial(KMaterial* material, int group);
    // Appends a material that no shading group reaches; the set owns it.
    void AddMaterial(KMaterial* material) { AddMaterial(material, -1); }
    // Deletes material i and removes its entry; the groups that used it have none afterwards,
    // and those of later materials follow them. Nothing for an index outside the list.
    void RemoveMaterial(int i);
    // True when the set has at least one material and every texture of every material is
    // ready (KMaterial::AllTexturesReady); false for a set without materials.
    bool AllTexturesReady() const;
    void AddUntexturedGroup(int group) { untexturedGroups.push_back(group); }
    const std::vector<int>& GetUntexturedGroups() const { return untexturedGroups; }
    // The set's index list: the shading groups whose faces have no material.
    const std::vector<int>& GetIndexList() const { return GetUntexturedGroups(); }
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
