/*
 * Writes and reads a core chunk wrapped in two chunks of the host class, with the core part
 * supplied as a callback. Both directions stop at the first non-zero code and return it through
 * Fail, which reports it only when a prefix is given.
 */
#include "reze/binding/MKNestedChunk.h"

#include <string>

#include <reze/MGlobal.h>

#include "core/foundation/KChunkStream.h"

using DorvantaSDK::KChunkStream;

namespace {

int Fail(int rc, const char* prefix, const char* text)
{
    if (prefix) MGlobal::displayError((std::string(prefix) + text).c_str());
    return rc;
}

}  // namespace

int WriteNestedChunk(KChunkStream& s, uint16_t outer, uint16_t inner, const char* prefix,
                     const std::function<int()>& body)
{
    int rc;
    if ((rc = s.BeginChunk(outer))) return Fail(rc, prefix, "can not start to write data\n");
    if ((rc = s.BeginChunk(inner))) return Fail(rc, prefix, "can not start to write base class data\n");
    if ((rc = body())) return Fail(rc, prefix, "can not write base class data\n");
    if ((rc = s.EndChunk())) return Fail(rc, prefix, "can not finish to write base class data\n");
    if ((rc = s.EndChunk())) return Fail(rc, prefix, "can not finish to write the data\n");
    return 0;
}

int ReadNestedChunk(KChunkStream& s, uint16_t outer, uint16_t inner, const char* prefix,
                    const std::function<int()>& body)
{
    const int start = s.GetDepth();
    int result = 0;
    // The depth equals start on entry too, so the first pass skips that test. From depth 0, the
    // outer chunk leads to 1 and the inner to 2; their ends lead back to 1 and then 0, where the
    // loop stops.
    for (bool first = true;; first = false) {
        if (!first && s.GetDepth() == start) break;
        if (s.IsChunkEnd()) {
            s.ReadChunkEnd();
            continue;
        }
        uint16_t tag = 0;
        int rc = s.ReadChunkBegin(tag);
        if (rc) return Fail(rc, prefix, "can not open chunk\n");
        // The outer chunk stays open here, and its end is consumed by the IsChunkEnd branch on a
        // later pass.
        if (tag == outer) continue;
        if (tag == inner) result = body();
        if (result) return Fail(result, prefix, "can not read chunk data\n");
        if ((rc = s.ReadChunkEnd())) return Fail(rc, prefix, "can not finish to read chunk\n");
    }
    return result;
}
