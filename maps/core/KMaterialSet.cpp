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
    if (group >= 0 && group < kMaxGroups) groupToMaterial[group] = static_cast<int>(materials.size());
    materials.push_back(material);
}

}  // namespace DorvantaSDK
