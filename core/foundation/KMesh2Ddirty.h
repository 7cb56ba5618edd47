#pragma once

#include "core/foundation/KMesh2D.h"

namespace DorvantaSDK {

class KAdjFaceList;

// A UV mesh that marks what changed for the UV display and painting: one
// byte per vertex and per face (1 = dirty). Moving a vertex with AddToVert
// marks it and, through the vertex-to-faces list its owner sets, the faces
// around it.
class KMesh2Ddirty : public KMesh2D {
public:
    KMesh2Ddirty();
    // Both mark arrays allocated and cleared; no list.
    KMesh2Ddirty(int vertCount, int faceCount);
    // Copies the marks the source has and shares its list.
    KMesh2Ddirty(const KMesh2Ddirty& other);
    KMesh2Ddirty& operator=(const KMesh2Ddirty&) = delete;
    ~KMesh2Ddirty() override;

    void Clear() override;
    // Adds d; a vertex not yet marked is marked together with its faces.
    void AddToVert(int i, const KPoint2& d) override;

    // The list is the owner's (not freed here); null for none.
    void SetFaceList(const KAdjFaceList* list) { m_faceList = list; }
    const KAdjFaceList* GetFaceList() const { return m_faceList; }
    unsigned char* GetFaceMarks() const { return m_faceMarks; }
    unsigned char* GetVertMarks() const { return m_vertMarks; }
    int GetFaceMarkCount() const { return m_faceMarkCount; }
    int GetVertMarkCount() const { return m_vertMarkCount; }

private:
    void FreeMarks();

    unsigned char* m_faceMarks;
    unsigned char* m_vertMarks;
    int m_faceMarkCount;  // the mark arrays keep their own sizes, so a later
    int m_vertMarkCount;  // Allocate of other counts cannot lead past them
    const KAdjFaceList* m_faceList;
};

}  // namespace DorvantaSDK
