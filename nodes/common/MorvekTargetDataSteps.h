#pragma once
// Steps over the engine's targets that both node classes share: the skin joints a target records
// (once no two share a name), a unique id for a new corrective sculpt, the checks and frames of
// switching neutralisation on, re-expressing the targets over a changed NEUTRAL, and the name of
// a new mix target. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <reze/MMatrix.h>
#include <reze/MObject.h>
#include <reze/MObjectArray.h>
#include <reze/MString.h>

namespace DorvantaSDK {
class KFlexorTarget;
class KMeshBasesUV2;
class KMorphTarget;
class KNode;
class KSubdivMesh;
}  // namespace DorvantaSDK
class MKNode;

// Replaces the joint records of `target` with one per joint that drives `node`, in collection order, once no
// two joints share a name (each equal pair asks the user whether to rename one of them). True,
// target unchanged, without a skin cluster or joints; false, target unchanged, when a duplicated
// name stays.
bool MorvekRecordSkinJoints(const MObject& node, DorvantaSDK::KMorphTarget* target);

// Gives `flexor` an id that no other flexor of `node` holds (nor one `alsoTaken` answers true
// for): its own when set, else a draw of the C generator (seeded with the flexor's address) plus
// one, drawn again while it clashes.
void MorvekGiveUniqueFlexorId(DorvantaSDK::KNode& node, DorvantaSDK::KFlexorTarget* flexor,
                              const std::function<bool(int)>& alsoTaken = {});

// The checks of switching neutralisation on, in order (NEUTRAL with deltas, UVs on `uvChannel`,
// the NEUTRAL's skin, quad levels); each refusal unticks the editor's box "mvNeutralizeCbx", warns
// and answers false. Then the neutralisation bases (a copy of the sculpt object's when missing)
// are subdivided again over the NEUTRAL's skin; true.
bool MorvekNeutralizeChecksAndBases(DorvantaSDK::KNode& node, int uvChannel);

// Every target holding geometry deltas (list targets, flexors, poses, the four slots of each group,
// in that order) gets target + neutral - current as its new deltas, `current` being the first n
// global vertices of that mesh (nothing taken when it is null or n is 0), set with `world` and
// without a swatch; `scratch` is a mesh of the sculpt delta's layout to build them in.
void MorvekRebaseTargets(DorvantaSDK::KNode& node, DorvantaSDK::KMorphTarget* neutral,
                         const DorvantaSDK::KSubdivMesh* current, int n, DorvantaSDK::KSubdivMesh& scratch,
                         const MMatrix& world);
// The sculpt delta is held in object space, in a session and outside one; targets store tangent
// space. A copy of `delta` turned into tangent space through `bases` (as it is without bases).
std::unique_ptr<DorvantaSDK::KSubdivMesh> MorvekTangentCopy(const DorvantaSDK::KSubdivMesh& delta,
                                                            DorvantaSDK::KMeshBasesUV2* bases);
// The sculpt delta stored as the NEUTRAL, turned into tangent space through `bases`. Without bases
// a session reports "<who>can not transform - null bases." and stores nothing, while outside one
// the delta is stored as it is (there is no tangent space, and the NEUTRAL loads back unturned);
// a failed store reports "<who>can not create target.".
void MorvekStoreDeltaAsNeutral(DorvantaSDK::KNode& node, DorvantaSDK::KMeshBasesUV2* bases, const char* who);
// True when a list target, flexor, pose or group slot target holds geometry deltas.
bool MorvekAnyTargetHoldsDeltas(DorvantaSDK::KNode& node);

// Whether the shape in `source` can be taken by `node`: a mesh of the node's base vertex count. An
// object that is not a mesh or a mesh of another vertex count shows "<who>can not import the
// shape[ <name>]: ..." with the reason (both counts for a mesh) and answers false; the caller then
// leaves the target as it was and fails the write.
bool MorvekShapeFitsNode(DorvantaSDK::KNode& node, const MObject& source, const char* who,
                         const MString& name = MString());
// The same for the output of every mesh node of `meshes`, each named: true when all fit.
bool MorvekShapesFitNode(DorvantaSDK::KNode& node, const MObjectArray& meshes, const char* who);

// Reads the OBJ file at `path` into one position per vertex of the active level of `node`'s sculpt
// object (the "v" records, in file order). A pipe, a device or a folder, a file that cannot be
// opened, a vertex that is not a finite point (its line named) or a file that does not give one
// position per vertex shows "<who>can not import the OBJ file <path>: ..." and answers false: the
// target is then left as it was, and the user is told why nothing changed.
bool MorvekReadObjTargetPositions(MKNode& node, const MString& path, const char* who,
                                  std::vector<float>& xs, std::vector<float>& ys, std::vector<float>& zs);

// Marks the swatch of a host target (morph, pose or flexor) as not rendered and renders and writes
// it again; nothing for a target without geometry or colour deltas.
void MorvekRestampSwatch(DorvantaSDK::KMorphTarget* target, const MMatrix& world);
// Renders again the swatch of every target holding geometry or colour deltas, kind by kind, each
// kind followed by the editor's refresh of its swatches: list targets ("MorvekUpdateSwatches"),
// poses ("MorvekUpdatePoseSwatches"), flexors ("MorvekUpdateFlexorSwatches") and group slot
// targets ("MorvekUpdateGrpSwatches").
void MorvekRestampTargetSwatches(DorvantaSDK::KNode& node, const MMatrix& world);

// The meshes that shape a blend shape's targets, appended to `meshes`: per target (element of an
// input's "inputTargetGroup"), the mesh feeding its last connected "inputGeomTarget", or the first
// mesh upstream of what feeds it. A walk over everything upstream of the blend shape would also
// meet the deformed mesh's original shape and the targets' own history, and import them as
// targets. The count found; 0 for a node that is not a blend shape.
int MorvekBlendShapeTargetMeshes(const MObject& blendShape, MObjectArray& meshes);

// The blend shape named `name` and its target meshes, for a node's import of mix targets: false,
// after the error "<prefix>: can not get node name to import blendshapes from.", "<prefix>: can not
// find shape by DAG name <name>" or "<prefix>: can not find blendShape targets.", when the name is
// empty, names no node, or the node has no targets.
bool MorvekFindBlendShapeTargets(const MString& name, const char* prefix, MObject& blendShape, MObjectArray& meshes);

// "<node>_BlendShape_<number>", whole whatever the node name's length.
std::string MorvekMixTargetName(const char* nodeName, int number);
