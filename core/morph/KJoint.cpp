/*
 * Holds one joint's name and its rotate, translate and scale values, saves and loads them as a
 * tagged chunk, and keeps the name as a heap string that the joint alone owns and frees.
 */
#include "core/morph/KJoint.h"

#include <cstdlib>
#include <cstring>

#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {

namespace {

// Names get a few spare zeroed bytes, as every name of the morph data does.
char* CopyName(const char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    // calloc zeroes the whole block, so copying n bytes without the terminator is enough: "hip"
    // takes 8 bytes, of which the last 5 stay zero.
    char* copy = static_cast<char*>(std::calloc(n + 5, 1));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

} // namespace

KJoint::KJoint() : tag(0), name(nullptr) {}

KJoint::KJoint(const KJoint& other)
    : tag(other.tag), name(CopyName(other.name)), rotate(other.rotate), translate(other.translate), scale(other.scale)
{
}

KJoint::~KJoint() { std::free(name); }

void KJoint::SetName(const char* text)
{
    // The copy is made before the old name is freed, so a caller may pass this joint's own name.
    char* copy = CopyName(text);
    std::free(name);
    name = copy;
}

int KJoint::Write(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if ((rc = s.WriteMemberUInt(kTagWord, tag))) return rc;
    if ((rc = s.WriteMemberString(kTagName, name))) return rc;
    if ((rc = s.WriteMemberPoint3(kTagRotate, rotate))) return rc;
    if ((rc = s.WriteMemberPoint3(kTagTranslate, translate))) return rc;
    if ((rc = s.WriteMemberPoint3(kTagScale, scale))) return rc;
    return s.EndChunk();
}

int KJoint::Read(KChunkStream& s)
{
    return s.ReadObject(kTag, [&](uint16_t member) -> int {
        switch (member) {
        case kTagWord:
            return s.ReadUInt(tag);
        case kTagName: {
            char* text = nullptr;
            int rc = s.ReadString(text);
            // The old name goes only once a new one has been read, so a failed read keeps it. The
            // destructor calls free on the string taken over here, so it must come from the malloc
            // family.
            if (rc == 0) {
                std::free(name);
                name = text;
            }
            return rc;
        }
        case kTagRotate:
            return s.ReadPoint3(rotate);
        case kTagTranslate:
            return s.ReadPoint3(translate);
        case kTagScale:
            return s.ReadPoint3(scale);
        default:
            return KChunkStream::kUnknownMember;
        }
    });
}

} // namespace DorvantaSDK
