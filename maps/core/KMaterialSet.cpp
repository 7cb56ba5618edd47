/*
 * Owns a list of materials and maps shading groups to positions in it, with -1 for none. Lookups
 * by group go through that table, so adding and removing must keep it in step with the list.
 */
#include "maps/core/KMaterialSet.h"

#include "maps/core/KMaterial.h"

namespace DorvantaSDK {

KMaterialSet::KMaterialSet(KNode* n) : node(n) { ResetGroupTable(); }

KMaterialSet::~KMaterialSet()
{
    for (KMaterial* m : materials) delete m;
    materials.clear();
    untexturedGroups.clear();
}

void KMaterialSet::ResetGroupTable()
{
    for (int& g : groupToMaterial) g = -1;
}

KMaterial* KMaterialSet::GetMaterial(int index) const
{
    if (index < 0 || index >= static_cast<int>(materials.size())) return nullptr;
    return materials[index];
}

KMaterial* KMaterialSet::GetMaterialForGroup(int group) const
{
    if (group < 0 || group >= kMaxGroups) return nullptr;
    return GetMaterial(groupToMaterial[group]);
}

void KMaterialSet::AddMaterial(KMaterial* material, int group)
{
    if (!material) return;
    // Read before the push, the size is the new material's index. A later material for the same
    // group takes over the entry.
    if (group >= 0 && group < kMaxGroups) groupToMaterial[group] = static_cast<int>(materials.size());
    materials.push_back(material);
}

void KMaterialSet::RemoveMaterial(int i)
{
    if (i < 0 || i >= static_cast<int>(materials.size())) return;
    delete materials[i];
    materials.erase(materials.begin() + i);
    // Removing material 1 turns entries 0, 1, 2 into 0, -1, 1.
    for (int& g : groupToMaterial) {
        if (g == i)
            g = -1;
        else if (g > i)
            --g;
    }
}

bool KMaterialSet::AllTexturesReady() const
{
    if (materials.empty()) return false;
    for (const KMaterial* m : materials)
        if (m && !m->AllTexturesReady()) return false;
    return true;
}

}  // namespace DorvantaSDK
