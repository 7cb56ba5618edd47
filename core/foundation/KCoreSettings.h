#pragma once

#include <cstddef>

namespace DorvantaSDK {

// Process-wide settings of the core that the binding layer's preference reader
// fills in on the host's main thread. Worker passes only read them, and only
// after the main thread set them up before the pass started.

// While set, the ray-triangle test ignores triangles seen from behind; the
// two-sided-faces preference clears it, and the normal-map bake clears it
// around its ray casts and restores it afterwards.
extern unsigned char BackFaceCulling;

void SetBackFaceCulling(bool on);
bool GetBackFaceCulling();

// A triangle octree node listing more faces than this is divided further.
// Initially 70. Sizes below 10 would make deep trees of tiny leaves for no
// gain, so the setter ignores them.
void SetOctTreeLeafSize(int size);
int GetOctTreeLeafSize();

// An octree build divides a node of more faces than this with every worker
// of the pool, all octants at once, and builds each smaller subtree on one
// worker; the tree is the same either way. Initially 16384; a count at or
// above the mesh's face count builds the whole tree on the calling thread.
// Counts below 1 are taken as 1.
void SetOctTreeParallelFaces(int faces);
int GetOctTreeParallelFaces();

// An octree gather that examines at least four times this many faces, with
// four or more workers, splits the leaves it visits over the workers of the
// pool, in ranges of at least this many faces; the gathered lists are the
// same either way. Initially 4096: below that the pool's hand-offs cost
// more than the split saves (the brush-step benchmark's gather phase). The largest int keeps
// every gather on the calling thread. Counts below 1 are taken as 1.
void SetOctTreeGatherRangeFaces(int faces);
int GetOctTreeGatherRangeFaces();

// A brush step's undo capture and redraw marks look their items up on the
// workers of the pool in ranges of at least this many items, and record
// them on the calling thread in list order: the undo record and the change
// lists come out as if recorded one by one. A step of fewer than twice this
// many items keeps all of it on the calling thread, where the hand-over
// would cost more than it saves. Initially 4096; counts below 1 are taken
// as 1.
void SetStepBookkeepingRange(int items);
int GetStepBookkeepingRange();
// The least items per range with which a step copies the values of a list
// of `items` scattered items on the workers (the undo records' kept
// values): the bookkeeping range while the list is too short to share, or
// the step does not share its work (StepSharesWork), so that it stays on
// the calling thread, and an eighth of it once shared: a step's few
// thousand new items then reach every worker, each range's loads
// overlapping the others'.
int GetStepCopyRange(size_t items);

// A brush step shares its own loops and bookkeeping (the start brushes'
// vertex walk, the redraw marks into an empty change list, the moved
// vertices' notes) with the workers only when the calling thread may run
// on at least this many processors: on fewer, the shared forms' sorting of
// keys by part and per-stretch lists cost more than the workers save
// (measured on one and two). Initially 4; counts below 1 are taken as 1.
void SetStepSharingProcessors(int processors);
int GetStepSharingProcessors();
// True when a step shares its loops and bookkeeping with the workers now.
bool StepSharesWork();

// A brush step's passes over its gathered vertices or faces give each
// worker at least this many items: a pass of fewer than twice this many
// runs as one range, so a small gathering does not wake every worker for a
// few items each. What every item computes does not depend on the split.
// Initially 512; counts below 1 are taken as 1 (every item its own range
// up to the worker count).
void SetStrokeRangeItems(int items);
int GetStrokeRangeItems();

// A quad subdivision step builds its edge numbering (a source level of at
// least this many faces) and its quad adjacency (a new level of at least
// this many quads) on the workers of the pool; smaller ones are built on the
// calling thread in face (quad) order, where the workers' hand-offs, atomic
// counts and part copies cost more than they save. The numbering and the
// lists are the same either way. Initially 262144; counts below 1 are taken
// as 1.
void SetQuadLevelParallelItems(int items);
int GetQuadLevelParallelItems();

// Sets one of the integer settings above for as long as it lives and puts
// the value before back at its end (tests trying a path at other sizes).
template <int (*Get)(), void (*Set)(int)>
class KSettingScope {
public:
    explicit KSettingScope(int value) : m_old(Get()) { Set(value); }
    ~KSettingScope() { Set(m_old); }
    KSettingScope(const KSettingScope&) = delete;
    KSettingScope& operator=(const KSettingScope&) = delete;

private:
    int m_old;
};

}  // namespace DorvantaSDK
