#pragma once

#include <reze/MObject.h>
#include <reze/MString.h>

#include "core/subdiv/KUVSubdivChannel.h"

class int_array;

// One UV set of the artist's mesh, travelling with the sculpt object: the
// set's UVs and the UV index triple of every core triangle (in the shared
// triangle numbering), subdivided level by level with the mesh, and written
// back by name into a UV set of the output mesh.
//
// The id is the host set index at the time of reading; only the name ties
// the channel to a set of the output.
class MUVSubdivChannel : public DorvantaSDK::KUVSubdivChannel {
public:
    enum : uint16_t {
        kTagChannel = 1568,
        kTagCore = 1569,
        kTagName = 1570,
    };

    MUVSubdivChannel();
    explicit MUVSubdivChannel(int id);
    // Reads host UV set setIndex. Reported through the host's error output:
    // a set index that does not exist (an empty channel) and a set without
    // UVs (triples but no UVs). The caller keeps the channel only when it
    // has both triangles and UVs.
    MUVSubdivChannel(int setIndex, const MObject& hostMesh);
    explicit MUVSubdivChannel(const DorvantaSDK::KUVSubdivChannel& other);
    ~MUVSubdivChannel() override;

    const MString& GetName() const { return m_name; }
    void SetName(const MString& name) { m_name = name; }
    bool HasTrianglesAndUVs() const { return GetLevelFaceCount(0) > 0 && GetLevelUVCount(0) > 0; }

    // Writes the level (-1: the finest) into the output's set of this
    // channel's name, made when missing, in the output's polygon order: with
    // quads the coupled and lone lists of the mesh that was output. A
    // polygon some corner of which has no UV gets no UVs. False when nothing
    // was written (host failures are reported).
    bool WriteToMesh(MObject& mesh, int level, bool quads, const int_array* coupled, const int_array* lone);

    int WriteTo(DorvantaSDK::KChunkStream& stream) const override;
    int ReadFrom(DorvantaSDK::KChunkStream& stream) override;

private:
    MUVSubdivChannel& operator=(const MUVSubdivChannel&) = delete;

    void ReadHostSet(int setIndex, const MObject& hostMesh);

    MString m_name;
};
