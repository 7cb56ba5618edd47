#pragma once
// Steps of restoring, importing and exporting a node state that both node classes take: the node
// file written and read, the joint names the engine holds moved into the node's namespace, one new
// anim curve per mix target, and the key-edit callbacks of the track and group curves attached
// again. Main thread only.
#include <cstdint>
#include <reze/MPlug.h>
#include <reze/MString.h>

class MKNode;
namespace DorvantaSDK {
class KChunkStream;
}

// A version number of the plug-in as it shows versions: 6527 is "v 6.5.27", 6503 "v 6.5.03".
MString MorvekVersionText(int version);
// Writes the node's state through `holder` into the node file at `path`, with `version` (the
// running plug-in's) as the file's caller word; the file is put in place only whole, so a failed
// export keeps the file that was there. A write that throws shows "<prefix>exception occured." and
// writes nothing (half a state would replace a whole file); a file that cannot be written shows
// "Dorvanta: failed to write to file <path>". False after either.
bool MorvekExportNodeFile(MKNode& node, DorvantaSDK::KChunkStream& holder, const MString& path, int version,
                          const char* prefix);
// Reads the node file at `path` through `holder` into the node: a file written by another version
// than `version` (whose text is `versionText`) is told and read all the same; the display caches
// and octrees go before the state is read, whole or not at all. False after the failure's message
// when the file cannot be had, holds nothing or cannot be read whole (the node keeps its state
// then). `written` receives the writer's version number.
bool MorvekImportNodeFile(MKNode& node, DorvantaSDK::KChunkStream& holder, const MString& path, int version,
                          const char* versionText, int32_t& written);

// Stamps the node's version plugs with the version of the state it now holds (an imported node
// file's writer), as a saved scene stamps a restored node: the version check then tells the file's
// version, not that of a node never saved.
void MorvekStampVersion(const MPlug& versionInt, const MPlug& versionStr, int version);

// "ns:" and the joint's name without its own first namespace, if any.
MString MorvekNamespacedJoint(const MString& prefix, const MString& joint);
// Gives every joint name held by the flexors, the poses, the pose parts and the joint RBF delta
// (in that order) the namespace of `nodeName`: "ns:" before a plain name, "ns:" instead of the
// first namespace of a qualified one. False, nothing renamed, when the node has no namespace.
bool MorvekJointsIntoNamespace(MKNode& node, const MString& nodeName);
// Empties `mixTracks`, then gives element i a new anim curve holding 1.0, named after mix target
// i and shown in cyan where the curve has the colour plugs. Nothing without a mix-target set.
void MorvekMixTrackCurves(MKNode& node, const MPlug& mixTracks);
// Attaches the key-edit callback of every track to its "subTracks" element (logical index; a
// missing element is not made) and of every group controller to its "groupTracks" element
// (logical index, likewise); a track element that cannot be had shows `trackPlugError`.
void MorvekAttachKeyCallbacks(MKNode& node, const MPlug& subTracks, const MPlug& groupTracks,
                              const char* trackPlugError);
