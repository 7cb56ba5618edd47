/*
 * Keeps a track of pad points and works out the point at a given time: Evaluate finds the keys
 * around the time and mixes them with Catmull-Rom weights, and EvaluateAverage smooths by sampling
 * it repeatedly. The weight function is shared with the colour evaluation of morph tracks.
 */
#include "core/morph/KGroupControl.h"

#include "core/foundation/KChunkStream.h"
#include "core/morph/KTrackNotify.h"

namespace DorvantaSDK {

namespace {
enum : uint16_t { kTrackTag = 832, kTrackKey = 833 };
}

// The weights sum to 1. At u = 0 they are 0, 1, 0, 0 and at u = 1 they are 0, 0, 1, 0, so the
// curve passes through its keys; at u = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
void CatmullRomWeights(float u, float w[4])
{
    float u2 = u * u;
    float u3 = u * u2;
    w[0] = (2.0f * u2 - u3 - u) * 0.5f;
    w[1] = (3.0f * u3 - 5.0f * u2 + 2.0f) * 0.5f;
    w[2] = (u + (-3.0f * u3 + 4.0f * u2)) * 0.5f;
    w[3] = (u3 - u2) * 0.5f;
}

KGroupControl::KGroupControl(KNode* n) : node(n) {}

KGroupControl::KGroupControl(const KGroupControl& other) : KKeyList(), node(other.node)
{
    for (KGroupKey* k = other.m_first; k; k = k->next) {
        // Each key is duplicated so that the two tracks never delete the same one. The constructor
        // resets selected and marked, so those flags are not carried over.
        KGroupKey* c = new KGroupKey(k->time, k->x, k->y, k->value);
        c->prev = m_last;
        if (m_last)
            m_last->next = c;
        else
            m_first = c;
        m_last = c;
    }
}

void KGroupControl::NotifyChange()
{
    NotifyTracksChanged(node);
}

KGroupKey* KGroupControl::NewKey(int t)
{
    KGroupKey* k = new KGroupKey(t, 0);
    InsertKey(k);
    return k;
}

void KGroupControl::Evaluate(int t, float& x, float& y)
{
    KGroupKey* p1 = FindKeyAtOrBefore(t);
    if (!p1) return;
    KGroupKey* p2 = p1->next;
    if (!p2) {
        x = p1->x;
        y = p1->y;
        return;
    }
    KGroupKey* p0 = p1->prev;
    KGroupKey* p3 = p2->next;
    // Two keys at one time would make the parameter 0/0; such a segment has
    // no length, so the point is the earlier key's.
    double span = (double)p2->time - (double)p1->time;
    float u = span != 0.0 ? (float)(((double)t - (double)p1->time) / span) : 0.0f;
    float w[4];
    CatmullRomWeights(u, w);
    float rx = 0.0f, ry = 0.0f;
    // A missing neighbour's term is dropped, which acts like a key at (0, 0). With just two keys,
    // both at x = 1, the midpoint gives 0.5625 + 0.5625 = 1.125.
    if (p0) {
        rx += w[0] * p0->x;
        ry += w[0] * p0->y;
    }
    rx += w[1] * p1->x;
    ry += w[1] * p1->y;
    rx += w[2] * p2->x;
    ry += w[2] * p2->y;
    if (p3) {
        rx += w[3] * p3->x;
        ry += w[3] * p3->y;
    }
    x = rx;
    y = ry;
}

void KGroupControl::EvaluateAverage(int t, int w, float& x, float& y)
{
    x = y = 0.0f;
    if (w < 0) return;
    int n = 0;
    // For t = 10 and w = 2 this samples 8 to 12, five times in all. The 64-bit counter keeps t - w
    // and t + w from overflowing. Times before the first key add (0, 0) yet still count in the
    // mean.
    for (int64_t j = (int64_t)t - w; j <= (int64_t)t + w; ++j) {
        float px = 0.0f, py = 0.0f;
        Evaluate(ClampKeyTime(j), px, py);
        x += px;
        y += py;
        ++n;
    }
    if (n > 0) {
        x /= (float)n;
        y /= (float)n;
    }
}

int KGroupControl::WriteTo(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kTrackTag))) return rc;
    if ((rc = WriteKeyMembers(s, kTrackKey))) return rc;
    return s.EndChunk();
}

int KGroupControl::ReadFrom(KChunkStream& s)
{
    return s.ReadObject(kTrackTag, [&](uint16_t tag) -> int {
        return tag == kTrackKey ? ReadKeyMember(s) : KChunkStream::kUnknownMember;
    });
}

}  // namespace DorvantaSDK
