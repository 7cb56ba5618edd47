#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "core/engine/KMeshExtents.h"
#include "core/engine/KSmoothFacePairs.h"
#include "core/foundation/KMeshFace.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KAdjFaceList;
class KAdjVertList;
class KBrushVolume;
class KFlatVertAdjacency;
class KMeshSmoother;
class KNode;
class KTexture;
class KUVSubdivChannel;
struct KStrokeSettings;

// A value of a smoothing step (a position or colour) in 16 bytes, the
// fourth float kept at zero: a pass loads, sums and divides the three
// together in one vector register, each lane as the plain float
// arithmetic of that coordinate.
struct alignas(16) KSmoothValue {
    KPoint3 p;
    float pad = 0.0f;
    KSmoothValue() = default;
    KSmoothValue(const KPoint3& q) : p(q) {}
};

// Restore's squared snap distance on a mesh of the reference size (the box
// of a radius-1 sphere): it follows the square of the mesh's size.
const float kRestoreSnap = 0.00001f;

// The record of one worker of a stroke pass. The node keeps one per
// processor; the starter fills the fields its entry reads, gives worker k
// its contiguous range of the vertex or face list (SplitRange), runs the
// entry on every worker and waits for all of them.
struct KStrokeThreadData {
    int32_t mode = 0;
    uint8_t affectGeometry = 0;
    uint8_t affectStencil = 0;
    uint8_t affectVertColor = 0;
    uint8_t affectTexture = 0;
    uint8_t symmetric = 0;
    uint8_t selectionOnly = 0;
    uint8_t hasPattern = 0;
    uint8_t projectedPattern = 0;
    const std::vector<int>* vertList = nullptr;
    uint32_t vertCount = 0;
    uint32_t meshVertCount = 0;
    const std::vector<KMeshFace*>* faceList = nullptr;
    uint32_t faceCount = 0;
    uint32_t faceStart = 0;
    KMeshSmoother* smoothSource = nullptr;
    const KAdjVertList* vertNeighbours = nullptr;
    const KAdjFaceList* vertFaces = nullptr;
    KPoint3* newPositions = nullptr;  // malloc'd, meshVertCount entries
    float* newValues = nullptr;       // malloc'd, meshVertCount entries
    uint8_t accumulate = 0;
    uint8_t alongVertexNormal = 0;
    uint8_t alongAverageNormal = 0;
    uint8_t useStoredWeights = 0;
    const std::vector<float>* storedWeights = nullptr;
    uint32_t vertStart = 0;
    KPoint3 pushDirection;
    KPoint3 averageNormal;
    KPoint3 mirroredAverageNormal;
    KPoint3 mirroredStrokePoint;
    KPoint3 paintColor;
    KNode* node = nullptr;
    const KUVSubdivChannel* patternUVChannel = nullptr;
    uint8_t useStencil = 0;
    float strength = 0.0f;
    float colorStrength = 0.0f;
    // Restore: the squared distance from its entry value within which a
    // vertex takes that value at once.
    float restoreSnap = kRestoreSnap;
    // A multi-mesh stroke's strength and snap for each brushed mesh, indexed
    // by pieces->PieceOf(v); null (strength and restoreSnap for every vertex)
    // for one mesh.
    const KMeshExtents* pieces = nullptr;
    const float* pieceStrength = nullptr;
    const float* pieceSnap = nullptr;
    float StrengthOf(int v) const { return pieceStrength ? pieceStrength[pieces->PieceOf(v)] : strength; }
    float SnapOf(int v) const { return pieceSnap ? pieceSnap[pieces->PieceOf(v)] : restoreSnap; }
    const KBrushVolume* brushVolume = nullptr;

    // The step's settings, read on the main thread before the run.
    const KStrokeSettings* settings = nullptr;

    // Smoothing passes: what a vertex of the range reads (its faces'
    // corners or its neighbours, and the neighbours' agreement), found once
    // by SmoothFacesPrepare or SmoothNeighboursPrepare and read by every
    // pass of the step. smoothTermsKind tells which entry prepared them for
    // smoothTermsList (0: none); the starter clears it when the step ends.
    // The vectors keep their storage from step to step.
    int32_t smoothTermsKind = 0;
    const std::vector<int>* smoothTermsList = nullptr;
    std::vector<int8_t> smoothStatus;     // per range entry: skip, keep or mean
    std::vector<uint32_t> smoothStarts;   // per range entry: first term; one more at the end
    std::vector<int32_t> smoothTerms;     // three per face, one per neighbour
    // Terms read from the stroke's table instead (smoothTermBase not null):
    // entry i's terms are [smoothStarts[i], smoothEnds[i]) of the table.
    const int32_t* smoothTermBase = nullptr;
    std::vector<uint32_t> smoothEnds;
    // Per range entry (neighbours): the share of the vertex's own value in
    // its result, the neighbours' agreement over their number, or -1 when
    // none agrees (the plain neighbour mean).
    std::vector<float> smoothOwnShare;
    // With positions by slot (SmoothValues::bySlot): per range entry its
    // vertex's slot, -1 for an entry left out.
    std::vector<int32_t> smoothSelf;
    // The record's block of slots to give, [slotNext, slotEnd): a record
    // takes the slots it gives a block at a time, so that the slots of a
    // range lie together and records seldom write next to each other.
    int smoothSlotNext = 0;
    int smoothSlotEnd = 0;
    // The lists of vertFaces in flat arrays (the same faces in the same
    // order), read instead of them when the starter hands them over.
    const KFlatVertAdjacency* flatVertFaces = nullptr;

    // The step form of smoothing (SmoothStepStart .. SmoothStepFinish): the
    // listed vertices' values in two generations indexed by list position,
    // shared by the records of a step; a pass reads the current one and
    // writes its range of the other, so no pass has to copy back. The node
    // owns them and keeps their storage from step to step.
    struct SmoothValues {
        std::vector<KSmoothValue> vec[2];  // positions or colours
        std::vector<float> val[2];    // alpha or stencil
        int current = 0;              // the generation passes read
        // Per mesh vertex slotBase plus its list position: the vertex is
        // listed in this step when its slot less slotBase is below the
        // list's size. Every step begins its positions past the last
        // step's (slotNext), so the slots of earlier steps read as
        // unlisted without being cleared; they are cleared only when the
        // numbers would run out.
        std::vector<int> slots;
        int slotBase = 0;
        int slotNext = 0;
        // The step's vertices in increasing index order and their gathered
        // weights in that order (the passes then walk the mesh's arrays
        // forwards); marks (one bit per mesh vertex, all clear between
        // steps; flatten checks its list with them too) and origin (per
        // listed vertex its gathered position) sort them. For relax's whole
        // passes on more than one worker the order is cut into runs of the
        // gathered order, each in increasing order (orderCut; pieceOrder,
        // pieceWeights and pieceStarts are the cut's scratch).
        std::vector<int> order;
        std::vector<float> orderWeights;
        std::vector<uint64_t> marks;
        std::vector<int> origin;
        std::vector<int> pieceOrder;
        std::vector<float> pieceWeights;
        std::vector<uint32_t> pieceStarts;
        bool orderCut = false;
        // The face terms of positions of the level's vertices, kept for
        // the stroke; the prepare entry reads them instead of the face
        // records when they answer for the record's lists and mesh and the
        // list holds each vertex once (listedOnce: each entry is then
        // found by one record).
        KSmoothFacePairs facePairs;
        bool listedOnce = false;

        // The positions of a step by the stroke's own slot of each vertex
        // instead of by list position (bySlot): a vertex keeps its slot
        // through the stroke, so the terms of a vertex name the same slots
        // from step to step and are kept (see kept), and the set-up looks
        // up no list place and copies no unlisted value. A vertex takes a
        // slot when a step first lists it or reads it (local: per mesh
        // vertex its slot or -1; localVerts: per slot its vertex, -1 for a
        // slot given up). Both generations of a slot hold the smoothing
        // buffer's value of its vertex whenever a step does not list it:
        // a slot taken by a read starts so, and every step's result goes
        // into both. slotsReady: the slots answer for the buffer
        // slotSource of slotMeshVerts vertices; any other writer of the
        // buffer clears it, and the next step gives up every slot.
        struct FreeValues {
            void operator()(KSmoothValue* p) const { std::free(p); }
        };
        std::unique_ptr<KSmoothValue[], FreeValues> slotValues[2];
        std::unique_ptr<int[]> localVerts;
        size_t localCapacity = 0;
        std::vector<int> local;
        std::atomic<int> localCount{0};
        const KPoint3* slotSource = nullptr;
        int slotMeshVerts = 0;
        bool slotsReady = false;
        bool bySlot = false;
        // The terms of the step before, by slot (steps of a stroke overlap,
        // and a vertex's terms by slot stay the same while the slots do):
        // per record its range of keptOrder (the step's list) and that
        // range's status, starts and terms. A step reads a vertex's terms
        // from them in one forward walk of both lists, not from the
        // stroke's pair table (whose runs of a region lie far apart).
        // keptKind is the terms' kind, 0 when none are kept; keptLists the
        // vertex lists they were found from, keptVerts the vertex count.
        struct KeptTerms {
            uint32_t start = 0;
            std::vector<int8_t> status;
            std::vector<uint32_t> starts;
            std::vector<int32_t> terms;
        };
        std::vector<KeptTerms> kept;
        std::vector<int> keptOrder;
        int keptKind = 0;
        const void* keptLists = nullptr;
        uint32_t keptVerts = 0;

        // The passes of a step in one hand-over (SmoothStepChunkPasses):
        // the list cut into chunks of chunkSize positions, which any
        // worker may take. A chunk runs its next pass once every chunk it
        // reads, and every chunk that reads it, has done the passes before:
        // what it reads is then written, and what it overwrites (the
        // generation before) read by all. Each value is computed as the
        // pass-by-pass form computes it, whichever worker takes the chunk.
        struct Chunk {
            alignas(64) std::atomic<int> done{0};  // passes done
            std::atomic<int> busy{0};              // taken by a worker
        };
        std::unique_ptr<Chunk[]> chunks;
        uint32_t chunkCapacity = 0;
        uint32_t chunkCount = 0;
        uint32_t chunkSize = 0;
        uint32_t chunkShift = 0;             // chunkSize is 1 << chunkShift
        uint32_t chunkWords = 0;             // bit words per chunk in chunkReads
        std::vector<uint64_t> chunkReads;    // per chunk a bit for every chunk it reads
        std::vector<uint32_t> chunkLinkStart;  // per chunk its first link; one more at the end
        std::vector<uint32_t> chunkLinks;    // the chunks it reads or that read it
        std::atomic<uint32_t> chunksFinished{0};
        int chunkPasses = 0;
        // wholePasses: no chunk notes what it reads, and a chunk runs a
        // pass once every chunk has done the pass before. So with positions
        // by slot, and for relax, whose terms read list places far apart
        // (nearly every chunk reads nearly every other). Each pass's chunks
        // are shared out among the workers, a share each (the same chunks
        // every pass), claimed off a count per share; a worker done with
        // its own share claims from the others', and then waits for the
        // pass's done count (one word per pass, no look at every chunk).
        bool wholePasses = false;
        struct PassCount {
            alignas(64) std::atomic<uint32_t> value{0};
        };
        // Per pass: the chunks done, then a claim count per share.
        std::unique_ptr<PassCount[]> passCounts;
        size_t passCountCapacity = 0;
        int passShares = 1;  // the shares of a pass (one per record)
        // A step run in one hand-over (SmoothStepRun): the start, the
        // terms and the finish of the records, each record claimed by
        // whichever thread comes first, and the bookkeeping done by the
        // calling thread meanwhile.
        struct Stage {
            alignas(64) std::atomic<uint32_t> claimed{0};
            alignas(64) std::atomic<uint32_t> done{0};
        };
        Stage stages[3];
        std::atomic<uint32_t> bookkept{0};
        std::thread::id stepCaller;  // the thread that hands the run out
        int chunkWorkers = 1;                  // the records whose workers take chunks: the first ones
        KStrokeThreadData* records = nullptr;  // the step's records, in list order
        int recordCount = 0;
    };
    SmoothValues* smoothValues = nullptr;
    // The buffer values of the unlisted vertices this record's terms read.
    std::vector<KSmoothValue> smoothRingVec;
    std::vector<float> smoothRingVal;

    // Texture passes: the rectangle of texels this worker wrote, per
    // texture; merged into each texture after the run (MergeTextureRects).
    struct TextureRect {
        KTexture* texture;
        int minRow, minCol, maxRow, maxCol;
    };
    std::vector<TextureRect> textureRects;

    // Allocates (or reallocates when the count changed) both scratch
    // buffers for count vertices; false when memory is short.
    bool SizeScratch(uint32_t count);
    void FreeScratch();
    // Grows this worker's rectangle of texture t to (row, col).
    void GrowRect(KTexture* t, int row, int col);
};

// The contiguous range of worker k of workers over n entries: chunks of
// n / workers + 1, the last one cut at n, later workers get start 0 and
// count 0.
void SplitRange(uint32_t n, int workers, int k, uint32_t& start, uint32_t& count);

// Grows every texture's dirty rectangle by the rectangles the workers
// recorded, then empties them. Main thread, after the run.
void MergeTextureRects(std::vector<KStrokeThreadData>& records);

// The seven worker entries. Each takes its KStrokeThreadData and walks only
// its own range; the result is always 0.
int PaintTextureStartWorker(void* data);
int SmoothFacesWorker(void* data);
int SmoothNeighboursWorker(void* data);
int ApplySmoothWorker(void* data);
int PushPullWorker(void* data);
int RestoreWorker(void* data);
int PaintTextureStepWorker(void* data);
// Push and pull, and restore, for the list positions [begin, end) of the
// record's list, whatever its own range: every vertex's result depends only
// on itself, so any thread may take any part of the list with any of the
// step's records (they differ only in their ranges).
void PushPullRange(const KStrokeThreadData& d, uint32_t begin, uint32_t end);
void RestoreRange(const KStrokeThreadData& d, uint32_t begin, uint32_t end);

// The two phases of the smoothing entries, for starters that put a barrier
// between them (compute every worker's range into its scratch, then write
// all ranges back): the plain simultaneous smoothing step.
int SmoothFacesCompute(void* data);
int SmoothNeighboursCompute(void* data);
int SmoothWriteBack(void* data);
// Finds the terms of the compute entries once for a step whose passes all
// read the same vertex list, topology and display normals; without them
// every compute finds its own.
int SmoothFacesPrepare(void* data);
int SmoothNeighboursPrepare(void* data);

// The step form of smoothing, for records with smoothValues sized for the
// list (and its slots for the mesh): SmoothStepStart loads the listed
// vertices' current values and notes their list positions; after it has
// run on every record, SmoothStepPrepare finds the terms of the step's
// form (relax, mode 17: neighbours; else faces); every SmoothStepPass is
// one smoothing pass, after which the starter flips smoothValues->current;
// SmoothStepFinish puts the result into the channel's smoothing buffer (and,
// with positions by slot, into the other generation, as
// SmoothStepKeepResult does) and applies it as ApplySmoothWorker does.
// SmoothStepLastPass is the last SmoothStepPass and SmoothStepFinish in one
// run (each record touches only its own range between them); the starter
// flips current after it as after a pass.
int SmoothStepStart(void* data);
int SmoothStepPrepare(void* data);
int SmoothStepPass(void* data);
int SmoothStepFinish(void* data);
int SmoothStepLastPass(void* data);
// With positions by slot, after SmoothStepLastPass has run on every record:
// the result goes into the other generation too (both then hold the smoothing
// buffer's value, which the next step's unlisted neighbours read).
int SmoothStepKeepResult(void* data);
// After a step with positions by slot: the records' terms are kept in sv
// for the next step of the stroke (their own storage takes the ones kept
// before), with the step's list; after any other step none are kept.
void KeepSmoothTerms(KStrokeThreadData::SmoothValues& sv, std::vector<KStrokeThreadData>& records);
// The chunked form of the passes (more than one record): the starter cuts
// the list with BeginSmoothChunks before SmoothStepPrepare (which notes
// what each chunk reads), links the chunks with LinkSmoothChunks after it,
// then runs SmoothStepChunkPasses once (every record's worker takes chunks
// until all have done passes passes) and SmoothStepFinish, with current
// set to passes % 2. A chunk holds at least leastSize of the n list
// entries (smaller only to show the chunking in tests). With parts, for
// passes that wait for whole passes (no chunk's reads are noted), the list
// is cut into about that many chunks of one size, which need not be a
// power of two.
void BeginSmoothChunks(KStrokeThreadData::SmoothValues& sv, std::vector<KStrokeThreadData>& records, uint32_t n,
                       uint32_t leastSize = 512, uint32_t parts = 0);
void LinkSmoothChunks(KStrokeThreadData::SmoothValues& sv, int passes);
int SmoothStepChunkPasses(void* data);
// The chunked form with whole passes in one hand-over: after
// BeginSmoothChunks and LinkSmoothChunks (which notes nothing for whole
// passes, so it may come before the terms are found) and
// BeginSmoothStepRun, every record's worker runs SmoothStepRun: every
// record's SmoothStepStart, then every record's SmoothStepPrepare, the
// passes, and the finish of the generation passes % 2. The finish waits
// for EndSmoothStepBookkeeping (the caller's undo records read the
// positions before the step): the caller calls it, then SmoothStepRun
// itself, which finishes whatever records are left. SmoothStepSetUp runs
// the starts and the terms alone (the caller's share of them, before its
// bookkeeping).
void BeginSmoothStepRun(KStrokeThreadData::SmoothValues& sv);
void EndSmoothStepBookkeeping(KStrokeThreadData::SmoothValues& sv);
int SmoothStepSetUp(void* data);
int SmoothStepRun(void* data);

}  // namespace DorvantaSDK
