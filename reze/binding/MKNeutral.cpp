/*
 * Wraps the core neutral chunk through the nested-chunk helpers; the null prefix on reading leaves
 * failures to the returned code alone.
 */
#include "reze/binding/MKNeutral.h"

#include "core/foundation/KChunkStream.h"
#include "reze/binding/MKNestedChunk.h"

int MKNeutral::WriteTo(DorvantaSDK::KChunkStream& s)
{
    return WriteNestedChunk(s, kTagNeutral, kTagCore, "MKNeutral: ", [&] { return Write(s); });
}

int MKNeutral::ReadFrom(DorvantaSDK::KChunkStream& s)
{
    return ReadNestedChunk(s, kTagNeutral, kTagCore, nullptr, [&] { return Read(s); });
}
