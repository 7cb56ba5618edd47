/*
 * Blends up to four morph targets by a two-dimensional pad position and saves or loads the group
 * as nested chunks. A position is rotated and limited to the unit circle, which picks at most one
 * target per axis and its weight; a visitor then carries each picked target's deltas into a mesh,
 * a colour store or a subdivided mesh. Evaluation works in the delta mesh of the owning node, so
 * its result stays there until something rewrites that mesh. The target slots start out null and
 * have to be filled from elsewhere before blending or reading has any effect on them.
 */
#include "core/morph/KMorphGroup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KMesh.h"
#include "core/morph/KChunkDepthLoop.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

namespace {

// The copy comes from new[] and includes the terminator, so whoever holds it must release it with
// delete[], as the destructor and SetName do.
char* CopyText(const std::string& text)
{
    char* out = new char[text.size() + 1];
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Reads past the content of the chunk just opened, nested chunks and values
// alike, and stops before its end marker.
int SkipContent(KChunkStream& s)
{
    // An end marker seen at this depth belongs to the chunk the caller opened and is only peeked
    // at, so the caller can still read it. At greater depth it closes a nested chunk and is
    // consumed.
    const int depth = s.GetDepth();
    for (;;) {
        const int next = s.PeekByte();
        int rc = 0;
        switch (next) {
        case -1:
            return KChunkStream::kErrEnd;
        case '*':
            if (s.GetDepth() == depth) return 0;
            rc = s.ReadChunkEnd();
            break;
        case '!': {
            uint16_t tag = 0;
            rc = s.ReadChunkBegin(tag);
            break;
        }
        case '@': {
            int32_t v;
            rc = s.ReadInt(v);
            break;
        }
        case '#': {
            float v;
            rc = s.ReadFloat(v);
            break;
        }
        case '+': {
            float x, y, z;
            rc = s.ReadFloat3(x, y, z);
            break;
        }
        case '~': {
            float x, y, z, w;
            rc = s.ReadFloat4(x, y, z, w);
            break;
        }
        case '$': {
            void* block = nullptr;
            uint32_t n = 0;
            rc = s.ReadData(block, n);
            // The pointer starts out null, so this is harmless even if the read fails before
            // handing over a block.
            free(block);
            break;
        }
        case '%': {
            char* text = nullptr;
            rc = s.ReadString(text);
            free(text);
            break;
        }
        default:
            return KChunkStream::kErrMarker;
        }
        if (rc) return rc;
    }
}

}  // namespace

// ----------------------------------------------------------------- visitors

bool KMorphGroup::ApplyToMeshCallback::Operate(int i, const KMorphTarget& target)
{
    mesh->AddToVert(i, target.GetDelta(i) * weight);
    ++count;
    return false;
}

bool KMorphGroup::ApplyToColorCallback::Operate(int i, const KMorphTarget& target)
{
    store->PaintColorWeighted(i, weight, target.GetColorDelta(i));
    ++count;
    return false;
}

bool KMorphGroup::ApplyToMeshCallback2::Operate(int i, const KMorphTarget& target)
{
    dest->SetVert(i, *source->GetVert(i) + target.GetDelta(i) * weight);
    ++count;
    return false;
}

// ------------------------------------------------------------- construction

KMorphGroup::KMorphGroup(KNode* o, int vertCount)
    : owner(o), name(nullptr), baseVertCount(vertCount), smoothing(1), timeOffset(0)
{
    for (KMorphTarget*& m : members) m = nullptr;
}

// The name is built at its full length, whatever the number of digits.
KMorphGroup::KMorphGroup(KNode* o, int number, int vertCount) : KMorphGroup(o, vertCount)
{
    // Numbers below ten are padded to two digits: 3 gives "Group03", 12 gives "Group12" and 123
    // gives "Group123".
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", number);
    name = CopyText(std::string("Group") + digits);
}

// Copies the settings but not the targets: the new group's slots are all null. A group named
// "Group01" yields "Group01 (clone)", and an unnamed one stays unnamed.
KMorphGroup::KMorphGroup(const KMorphGroup& other)
    : owner(other.owner),
      name(nullptr),
      baseVertCount(other.baseVertCount),
      smoothing(other.smoothing),
      timeOffset(other.timeOffset)
{
    for (KMorphTarget*& m : members) m = nullptr;
    if (other.name) name = CopyText(std::string(other.name) + " (clone)");
}

// The targets in the slots are not deleted here; the name is the one allocation the group
// releases.
KMorphGroup::~KMorphGroup() { delete[] name; }

void KMorphGroup::SetColor(const KPoint3& color)
{
    for (KMorphTarget* m : members)
        if (m) m->SetColor(color);
}

void KMorphGroup::SetName(const char* text)
{
    // The old name is freed before the new text is copied, so the argument must not point into the
    // current name.
    delete[] name;
    name = text ? CopyText(text) : nullptr;
}

void KMorphGroup::ClearTarget(int slot)
{
    // A negative slot means every target. A slot past the end, or an empty one, is ignored.
    if (slot < 0) {
        for (KMorphTarget* m : members)
            if (m) m->Clear();
        return;
    }
    if (slot < kMemberCount && members[slot]) members[slot]->Clear();
}

// Slot 0 answers for the whole group, since SetColor gives all targets the same colour. With that
// slot empty the colour counts as default.
bool KMorphGroup::HasDefaultColor() const { return members[0] ? members[0]->HasDefaultColor() : true; }

KPoint3 KMorphGroup::GetColor() const { return members[0] ? members[0]->GetColor() : KPoint3(); }

// ----------------------------------------------------------------- blending

void KMorphGroup::RotateAndClamp(float& x, float& y)
{
    // The turn brings each pad corner onto one axis. With k for the factor, (1, 1) becomes (2k, 0)
    // and (1, -1) becomes (0, -2k), so for a positive k a corner selects a single target, while
    // (1, 0) becomes (k, -k) and mixes two equally.
    const float rx = (x + y) * kPadFactor;
    const float ry = (y - x) * kPadFactor;
    const float r = std::sqrt(rx * rx + ry * ry);
    x = rx;
    y = ry;
    // Scaling both parts by the same amount keeps the direction: a rotated (3, 4) has length 5 and
    // becomes (0.6, 0.8). Shorter vectors keep their length, and the test also keeps a zero length
    // out of the division.
    if (r > 1.0f) {
        const float s = 1.0f / r;
        x *= s;
        y *= s;
    }
}

int KMorphGroup::PadMembers(float x, float y, KMorphTarget* out[2], float weights[2]) const
{
    RotateAndClamp(x, y);
    // Slots 0 and 3 are the two ends of one axis, 1 and 2 those of the other, so opposite targets
    // are never mixed. A coordinate of exactly zero picks nothing, and an empty slot is dropped
    // without shifting its weight to the other target.
    KMorphTarget* a = x > 0.0f ? members[0] : (x < 0.0f ? members[3] : nullptr);
    KMorphTarget* b = y > 0.0f ? members[1] : (y < 0.0f ? members[2] : nullptr);
    int n = 0;
    if (a) {
        out[n] = a;
        weights[n++] = std::fabs(x);
    }
    if (b) {
        out[n] = b;
        weights[n++] = std::fabs(y);
    }
    return n;
}

// Each picked target gets a fresh visitor, so the counts stay separate. The result is the largest
// count, not the sum, because both targets may touch the same vertices: counts of 120 and 80
// return 120. It is zero when nothing is picked. A visitor type needs a public count member to be
// used here.
template <class MakeVisitor>
int KMorphGroup::Blend(float x, float y, MakeVisitor make)
{
    KMorphTarget* picked[2];
    float weights[2];
    const int n = PadMembers(x, y, picked, weights);
    int most = 0;
    for (int i = 0; i < n; ++i) {
        auto visitor = make(weights[i]);
        picked[i]->Traverse(visitor, 0, -1);
        if (visitor.count > most) most = visitor.count;
    }
    return most;
}

int KMorphGroup::ApplyToMesh(float x, float y, KMesh* mesh)
{
    return Blend(x, y, [mesh](float w) { return ApplyToMeshCallback(mesh, w); });
}

int KMorphGroup::ApplyToMesh2(float x, float y, KMesh* source, KMesh* dest)
{
    return Blend(x, y, [source, dest](float w) { return ApplyToMeshCallback2(source, dest, w); });
}

int KMorphGroup::ApplyToColor(float x, float y, KColorDelta* store)
{
    return Blend(x, y, [store](float w) { return ApplyToColorCallback(store, w); });
}

int KMorphGroup::MultAndApplyToSudivMeshProxy(float x, float y, KSubdivMesh* mesh, int level)
{
    // The subdivided-mesh visitor keeps no count of its own.
    struct Counted : KMorphTarget::MultAndApplyToSudivMeshProxyCallback {
        Counted(KSubdivMesh* m, float w, int l) : MultAndApplyToSudivMeshProxyCallback(m, w, l), count(0) {}
        int count;
    };
    // The added count exists to satisfy Blend and stays zero, so Blend's result is dropped.
    Blend(x, y, [mesh, level](float w) { return Counted(mesh, w, level); });
    return 0;
}

int KMorphGroup::EvalAt(float x, float y, int level)
{
    if (!owner) return -1;
    KSubdivMesh* work = owner->GetDeltaMesh();
    if (!work) return 0;
    // The shared mesh still holds the previous result, so it is cleared before the neutral target
    // and then the weighted targets are applied.
    work->ZeroVerts();
    if (KMorphTarget* neutral = owner->GetNeutralTarget()) {
        KMorphTarget::ApplyToSudivMeshProxyCallback apply(work, level);
        neutral->Traverse(apply, 0, -1);
    }
    return MultAndApplyToSudivMeshProxy(x, y, work, level);
}

// The neutral-shape frames carry the tangent-space result into object space.
int KMorphGroup::EvalAtXfn(float x, float y, int level)
{
    const int result = EvalAt(x, y, level);
    if (!owner) return result;
    KSubdivMesh* work = owner->GetDeltaMesh();
    KMeshObject* object = owner->GetMeshObject();
    KMeshBasesUV2* frames = object ? object->GetNeutralShapeBases() : nullptr;
    if (work && frames) {
        // These frames belong to the mesh object and outlive this call, so their mode is put back
        // once the bases have been applied.
        const int mode = frames->GetInverseMode();
        frames->SetInverseMode(0);
        work->ApplyBases(frames, nullptr, level - 1);
        frames->SetInverseMode(mode);
    }
    return result;
}

bool KMorphGroup::LoadToNode(int slot, KMeshBasesUV2* bases)
{
    auto load = [bases](KMorphTarget* m) { return bases ? m->LoadToNodeEx(bases) : m->LoadToNode(); };
    // A negative slot loads every target. An empty slot then makes the result false, but the
    // remaining targets are still loaded.
    if (slot >= 0) {
        if (slot >= kMemberCount || !members[slot]) return false;
        return load(members[slot]);
    }
    bool ok = true;
    for (KMorphTarget* m : members) {
        if (!m) {
            ok = false;
            continue;
        }
        // The load stands first in the condition so that an earlier failure cannot short-circuit
        // it.
        ok = load(m) && ok;
    }
    return ok;
}

// -------------------------------------------------------------- persistence

int KMorphGroup::Write(KChunkStream& s)
{
    // Any nonzero code ends the writing at once and leaves the chunks opened so far unclosed, so
    // the stream's content is incomplete after an error.
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if (name) {
        if ((rc = s.BeginChunk(kTagName))) return rc;
        if ((rc = s.WriteString(name))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    for (KMorphTarget* m : members) {
        if (!m) continue;
        if ((rc = s.BeginChunk(kTagMember))) return rc;
        if ((rc = m->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    if ((rc = s.BeginChunk(kTagSmoothing))) return rc;
    if ((rc = s.WriteInt(smoothing))) return rc;
    if ((rc = s.EndChunk())) return rc;
    if ((rc = s.BeginChunk(kTagTimeOffset))) return rc;
    if ((rc = s.WriteInt(timeOffset))) return rc;
    if ((rc = s.EndChunk())) return rc;
    return s.EndChunk();
}

int KMorphGroup::Read(KChunkStream& s)
{
    // Member chunks carry no slot number; the order of arrival decides, the first going to slot 0.
    // Skipped chunks are counted too.
    int memberChunks = 0;
    return ReadChunkDepthLoop(
        s,
        [this, &s, &memberChunks](uint16_t tag) -> int {
            switch (tag) {
            case kTag:
                return kChunkOpened;
            case kTagName: {
                char* text = nullptr;
                const int rc = s.ReadString(text);
                // The old name survives a failed read. SetName makes its own copy, so the stream's
                // text is freed in either case.
                if (rc == 0) SetName(text);
                free(text);
                return rc;
            }
            case kTagMember: {
                // A member chunk past the four slots is passed over whole.
                const int slot = memberChunks++;
                // Targets are not created here: a chunk whose slot is empty is skipped like one
                // past the last slot.
                if (slot < kMemberCount && members[slot]) return members[slot]->Read(s);
                return SkipContent(s);
            }
            case kTagSmoothing:
                return s.ReadInt(smoothing);
            case kTagTimeOffset:
                return s.ReadInt(timeOffset);
            default:
                return 0;
            }
        },
        false);
}

}  // namespace DorvantaSDK
