/*
 * Keeps the joints and skin-weight mask of a body region, the collection of such regions, and the
 * chunk reading and writing of both. A mask must be in place, for example from SetWeightMesh,
 * before FillWeights can sum into it or the colour-delta pair can move it to and from a stencil. A
 * part owns its joints and mask and a collection owns its parts; Clear deletes them. Reading
 * creates objects through the virtual CreateJoint and CreateParts, so a subclass decides their
 * concrete type.
 */
#include "core/morph/KPoseParts.h"

#include <cstdlib>
#include <cstring>

#include "core/foundation/KChunkStream.h"
#include "core/morph/KReadAppend.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KJointRBF.h"
#include "core/morph/KPartJoint.h"
#include "core/morph/KPosePartsCollection.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

namespace {

// Sums of skin weights may pass 1 by rounding where joints overlap; only sums
// clearly above it are capped.
const double kMaskCap = static_cast<double>(1.000001f);

// When the read fails or yields no text, out keeps its old value. The buffer belongs to this
// function after ReadString and is freed on both paths; free accepts null.
int ReadName(KChunkStream& s, std::string& out)
{
    char* text = nullptr;
    int rc = s.ReadString(text);
    if (rc == 0 && text) out = text;
    std::free(text);
    return rc;
}

} // namespace

// ------------------------------------------------------------- part joint

int KPartJoint::Write(KChunkStream& s)
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if ((rc = s.WriteMemberString(kTagName, name.c_str()))) return rc;
    return s.EndChunk();
}

int KPartJoint::Read(KChunkStream& s)
{
    return s.ReadObject(kTag, [&](uint16_t member) -> int {
        if (member == kTagName) return ReadName(s, name);
        return KChunkStream::kUnknownMember;
    });
}

// ------------------------------------------------------------------- part

KPoseParts::KPoseParts() : enabled(true), weightMesh(nullptr) {}

KPoseParts::~KPoseParts() { Clear(); }

KPartJoint* KPoseParts::GetJoint(int i) const
{
    return i >= 0 && i < GetJointCount() ? joints[i] : nullptr;
}

// Takes ownership when it returns true; otherwise the caller still owns the joint. Pointers are
// compared because an object held twice would be deleted twice by Clear.
bool KPoseParts::AddJointObject(KPartJoint* joint)
{
    if (!joint) return false;
    for (KPartJoint* j : joints)
        if (j == joint) return false;
    joints.push_back(joint);
    return true;
}

bool KPoseParts::AddJoint(const char* jointName)
{
    if (!jointName || HasJoint(jointName)) return false;
    KPartJoint* j = CreateJoint();
    if (!j) return false;
    j->SetName(jointName);
    joints.push_back(j);
    return true;
}

bool KPoseParts::HasJoint(const char* jointName) const
{
    if (!jointName) return false;
    for (KPartJoint* j : joints)
        if (j && j->name == jointName) return true;
    return false;
}

// The name and the enabled switch survive. The list and the mask pointer are reset so that a later
// call, or the destructor, finds nothing left to delete.
void KPoseParts::Clear()
{
    for (KPartJoint* j : joints) delete j;
    joints.clear();
    delete weightMesh;
    weightMesh = nullptr;
}

void KPoseParts::SetWeightMesh(KSubdivMesh* mesh)
{
    if (!mesh) return;
    delete weightMesh;
    weightMesh = new KSubdivMesh(*mesh);
    weightMesh->ZeroAllLevels();
}

// Adds on top of what the mask already holds, so a second call without a fresh SetWeightMesh
// counts the same weights again, up to the cap.
bool KPoseParts::FillWeights(const std::vector<KJointRBF*>& jointList, int /*level*/)
{
    if (jointList.empty() || !weightMesh) return false;
    const int L = weightMesh->GetLevelCount();
    const int n = weightMesh->GetLevelVertCount(L > 0 ? L - 1 : 0);
    for (KJointRBF* j : jointList) {
        if (!j || !HasJoint(j->name)) continue;
        for (int v = 0; v < n; ++v) weightMesh->AddToGlobalVert(v, KPoint3(j->GetVertexWeight(v), 0.0f, 0.0f));
    }
    // The cap runs after the last joint is added: 0.7 and 0.6 sum to 1.3 and become 1, while 0.5
    // and 0.25 stay at 0.75.
    for (int v = 0; v < n; ++v)
        if (static_cast<double>(weightMesh->GetGlobalVert(v).x) > kMaskCap)
            weightMesh->SetGlobalVert(v, KPoint3(1.0f, 0.0f, 0.0f));
    return true;
}

// Level count and finest vertex count must both agree, since the callers copy index by index. A
// mismatch is -1 and not 0, so a matching mesh without vertices still counts as success.
int KPoseParts::MatchingCount(KColorDelta* cd) const
{
    if (!cd || !weightMesh) return -1;
    const int L = weightMesh->GetLevelCount();
    const int top = L > 0 ? L - 1 : 0;
    const int n = weightMesh->GetLevelVertCount(top);
    if (cd->GetLevelCount() != L || cd->GetVertCount(top) != n) return -1;
    return n;
}

bool KPoseParts::LoadWeightsFromColorDelta(KColorDelta* cd)
{
    const int n = MatchingCount(cd);
    if (n < 0) return false;
    const int top = weightMesh->GetLevelCount() - 1;
    for (int i = 0; i < n; ++i) {
        const float s = cd->GetStencilAt(i, top);
        // A stencil value of 1.2 is stored as 1, and 0.4 stays 0.4. The mask lives in x alone, so
        // y and z are zero.
        weightMesh->SetGlobalVert(i, KPoint3(static_cast<double>(s) > kMaskCap ? 1.0f : s, 0.0f, 0.0f));
    }
    return true;
}

bool KPoseParts::StoreWeightsToColorDelta(KColorDelta* cd)
{
    const int n = MatchingCount(cd);
    if (n < 0) return false;
    const int top = weightMesh->GetLevelCount() - 1;
    for (int i = 0; i < n; ++i) cd->SetStencilAt(i, top, weightMesh->GetGlobalVert(i).x);
    // The stencil now holds the mask: strokes weigh by it.
    if (n > 0) cd->SetStencilEmpty(false);
    return true;
}

// Each joint, and the mask, writes its own chunk inside a member chunk, so Read can choose by the
// outer tag and leave the rest to the object's own Read.
int KPoseParts::Write(KChunkStream& s)
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if (!name.empty() && (rc = s.WriteMemberString(kTagName, name.c_str()))) return rc;
    if ((rc = s.WriteMemberBool(kTagEnabled, enabled))) return rc;
    for (KPartJoint* j : joints) {
        if (!j) continue;
        if ((rc = s.BeginChunk(kTagJoint))) return rc;
        if ((rc = j->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    if (weightMesh) {
        if ((rc = s.BeginChunk(kTagMask))) return rc;
        if ((rc = weightMesh->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    return s.EndChunk();
}

// Joints are appended to those already held, so an exact restore needs an empty or cleared part.
// Members absent from the chunk leave their fields as they were.
int KPoseParts::Read(KChunkStream& s)
{
    return s.ReadObject(kTag, [&](uint16_t member) -> int {
        switch (member) {
        case kTagName:
            return ReadName(s, name);
        case kTagEnabled: {
            int32_t v = 0;
            int rc = s.ReadInt(v);
            if (rc == 0) enabled = (v != 0);
            return rc;
        }
        case kTagJoint:
            return ReadAppend(s, joints, [this] { return CreateJoint(); });
        case kTagMask: {
            KSubdivMesh* mesh = new KSubdivMesh();
            // Reads into a new mesh so that a failed read leaves the old mask in place.
            int rc = mesh->Read(s);
            if (rc) {
                delete mesh;
                return rc;
            }
            // A mask read over an old one replaces it.
            delete weightMesh;
            weightMesh = mesh;
            return 0;
        }
        default:
            return KChunkStream::kUnknownMember;
        }
    });
}

// ------------------------------------------------------------- collection

KPosePartsCollection::~KPosePartsCollection() { Clear(); }

KPoseParts* KPosePartsCollection::GetPart(int i) const
{
    return i >= 0 && i < GetCount() ? parts[i] : nullptr;
}

// Names are compared exactly, so parts called Arm and arm can both be held.
bool KPosePartsCollection::Add(KPoseParts* part)
{
    if (!part) return false;
    for (KPoseParts* p : parts)
        if (p && std::strcmp(p->GetName(), part->GetName()) == 0) return false;
    parts.push_back(part);
    return true;
}

bool KPosePartsCollection::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount()) return false;
    delete parts[index];
    parts.erase(parts.begin() + index);
    return true;
}

void KPosePartsCollection::Clear()
{
    for (KPoseParts* p : parts) delete p;
    parts.clear();
}

int KPosePartsCollection::Write(KChunkStream& s)
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    for (KPoseParts* p : parts) {
        if (!p) continue;
        if ((rc = s.BeginChunk(kTagPart))) return rc;
        if ((rc = p->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    return s.EndChunk();
}

// Parts join those already held. If one fails to read, ReadAppend deletes it, and the parts read
// before it stay.
int KPosePartsCollection::Read(KChunkStream& s)
{
    return s.ReadObject(kTag, [&](uint16_t member) -> int {
        if (member != kTagPart) return KChunkStream::kUnknownMember;
        return ReadAppend(s, parts, [this] { return CreateParts(); });
    });
}

} // namespace DorvantaSDK
