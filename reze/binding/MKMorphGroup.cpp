/*
 * Fills the core group's slots with MKMorphTarget objects and manages their lifetime: constructors
 * create them, SetTarget replaces them and the destructor deletes them. Member names are derived
 * from the group's name at the moment of the call, so RenameTargets has to follow a later change
 * of that name. Saving and reading wrap the core group's own chunk in two outer ones.
 */
#include "reze/binding/MKMorphGroup.h"

#include "core/foundation/KChunkStream.h"
#include "reze/binding/MKMorphTarget.h"
#include "reze/binding/MKNestedChunk.h"

using DorvantaSDK::KChunkStream;
using DorvantaSDK::KNode;

MKMorphGroup::MKMorphGroup(KNode* owner, int baseVertCount) : KMorphGroup(owner, baseVertCount) { MakeMembers(false); }

MKMorphGroup::MKMorphGroup(KNode* owner, int index, int baseVertCount) : KMorphGroup(owner, index, baseVertCount)
{
    MakeMembers(true);
}

MKMorphGroup::MKMorphGroup(KNode* owner, const char* name, int baseVertCount) : KMorphGroup(owner, baseVertCount)
{
    // The name must be set before the members are made, because MemberName reads it: "Smile" gives
    // "Smile_0" for the first.
    SetName(name);
    MakeMembers(true);
}

MKMorphGroup::MKMorphGroup(const MKMorphGroup& other) : KMorphGroup(other)
{
    for (int i = 0; i < kMemberCount; ++i) {
        MKMorphTarget* source = other.GetTarget(i);
        if (!source) continue;
        MKMorphTarget* copy = new MKMorphTarget(*source);
        copy->SetName(MemberName(i).c_str());
        TargetAt(i) = copy;
    }
}

MKMorphGroup::~MKMorphGroup()
{
    for (int i = 0; i < kMemberCount; ++i) {
        delete TargetAt(i);
        TargetAt(i) = nullptr;
    }
}

// Overwrites the slots without deleting what they hold, so it is for constructors only.
void MKMorphGroup::MakeMembers(bool named)
{
    for (int i = 0; i < kMemberCount; ++i)
        TargetAt(i) = named ? new MKMorphTarget(GetOwner(), MemberName(i).c_str(), GetBaseVertCount())
                            : new MKMorphTarget(GetOwner(), GetBaseVertCount());
}

// A group without a name counts as an empty text, so member 2 is then called "_2".
std::string MKMorphGroup::MemberName(int i) const
{
    return std::string(GetName() ? GetName() : "") + "_" + std::to_string(i);
}

MKMorphTarget* MKMorphGroup::GetTarget(int i) const { return static_cast<MKMorphTarget*>(KMorphGroup::GetTarget(i)); }

void MKMorphGroup::SetTarget(int i, MKMorphTarget* target)
{
    // With an index out of range nothing is stored, and the target stays with the caller.
    if (i < 0 || i >= kMemberCount) return;
    // Storing the target a slot already holds must not delete it; a null target empties the slot.
    if (TargetAt(i) != target) delete TargetAt(i);
    TargetAt(i) = target;
}

void MKMorphGroup::RenameTargets()
{
    for (int i = 0; i < kMemberCount; ++i)
        if (MKMorphTarget* member = GetTarget(i)) member->SetName(MemberName(i).c_str());
}

void MKMorphGroup::InvalidateSwatches()
{
    for (int i = 0; i < kMemberCount; ++i)
        if (MKMorphTarget* member = GetTarget(i)) member->SetSwatchRendered(false);
}

bool MKMorphGroup::SetTargetFromNodeDelta(int i, const MMatrix& world, DorvantaSDK::KMeshBasesUV2* bases)
{
    MKMorphTarget* member = GetTarget(i);
    return member ? member->SetFromNodeDelta(world, bases) : false;
}

int MKMorphGroup::WriteTo(KChunkStream& s)
{
    return WriteNestedChunk(s, kTagGroup, kTagCore, "MKMorphGroup: ", [&] { return KMorphGroup::Write(s); });
}

// A group read into again (an undo puts a node's content back over it) has each member hold what
// the stream holds alone: a fresh member under the same name, without the deltas, the joints or
// the icon it held (a member's joints doubled at each such read, and an icon the stream lacks
// stayed).
int MKMorphGroup::ReadFrom(KChunkStream& s)
{
    // Each new member is built from the old one's name before SetTarget deletes the old one. Empty
    // slots stay empty.
    for (int i = 0; i < kMemberCount; ++i)
        if (MKMorphTarget* member = GetTarget(i))
            SetTarget(i, member->GetName() ? new MKMorphTarget(GetOwner(), member->GetName(), GetBaseVertCount())
                                           : new MKMorphTarget(GetOwner(), GetBaseVertCount()));
    return ReadNestedChunk(s, kTagGroup, kTagCore, "MKMorphGroup: ", [&] { return KMorphGroup::Read(s); });
}
