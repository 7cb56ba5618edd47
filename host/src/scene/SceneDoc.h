#pragma once
// A scene as it travels through a file: nodes with their stored values, the geometry of meshes
// without history, and connections. Files are read into a SceneDoc and checked whole before the
// scene is touched, so that a damaged file changes nothing.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>
#include <reze/MArgList.h>
#include "geometry/MeshGeom.h"

namespace reze {

class PluginDataRec;

// A scene file's bytes in memory of their own: page-aligned room for them, filled from the front.
class SceneBytes {
public:
    explicit SceneBytes(size_t room);
    ~SceneBytes();
    SceneBytes(const SceneBytes&) = delete;
    SceneBytes& operator=(const SceneBytes&) = delete;
    bool ok() const { return data_ != nullptr; }
    char* data() { return data_; }
    const char* data() const { return data_; }
    // Room for at least the bytes asked for, in whole pages.
    size_t room() const { return room_; }
    size_t size() const { return size_; }
    void setSize(size_t n) { size_ = n < room_ ? n : room_; }

private:
    char* data_ = nullptr;
    size_t room_ = 0, size_ = 0;
};

struct SceneValue {
    enum Kind { kNumbers, kString, kMatrix, kDoubleArray, kIntArray, kPointArray, kStringArray, kPluginAscii, kPluginBinary };
    std::string plug;            // path on the node: "attr", "a[2].b"
    Kind kind = kNumbers;
    std::vector<double> numbers; // numbers, matrix (16), arrays (points: 4 per point)
    std::vector<std::string> strings;   // string, string array, a captured plug-in value's ASCII text
    MArgList words;              // the ASCII tokens of a plug-in value read from a file
    std::string typeName;        // plug-in data type
    std::string bytes;           // plug-in binary payload
    // A binary payload read from a file: the file's bytes, shared, and where the payload lies in
    // them (a large value is read by its plug-in where it lies, not copied out first).
    std::shared_ptr<const SceneBytes> file;
    size_t fileAt = 0, fileSize = 0;
    const char* payload() const { return file ? file->data() + fileAt : bytes.data(); }
    size_t payloadSize() const { return file ? fileSize : bytes.size(); }
    // The plug-in data the check read from the payload, kept for the build so that a large
    // value is read once (the build takes it).
    mutable std::shared_ptr<PluginDataRec> checked;
    // A plug-in value captured for writing only: the data itself, whose form goes from it
    // straight into the file, never held in 'bytes' (binary, sourceBytes long) or 'strings'.
    std::shared_ptr<PluginDataRec> source;
    size_t sourceBytes = 0;
    // A plug-in value a capture only marked (kPluginLeftOut): it has no data to write.
    bool leftOut = false;
};

struct SceneNode {
    std::string type, name, parent;
    bool shared = false;         // a default node the scene already has (time1, ...)
    std::vector<SceneValue> values;
    // Own geometry of a mesh without history (a capture shares the mesh's, which a later change
    // of the mesh leaves as it is).
    std::shared_ptr<const MeshGeom> mesh;
};

struct SceneDoc {
    std::vector<SceneNode> nodes;
    std::vector<std::pair<std::string, std::string>> connections;   // "node.plug" pairs
    std::vector<std::string> requires_;   // plug-ins whose types the scene uses
};

// Nodes every scene has; files set their values but never create them.
bool isDefaultNodeName(const std::string& name);

// Which forms of plug-in data a capture asks the plug-ins for: a file of one form needs only that
// one, and formatting the other (a large saved state as ASCII text, say) would be thrown away.
// kPluginWrittenLive (with one form) captures for writing the scene as it is: the document
// refers to the plug-in values instead of holding their bytes or text (a large value would be
// held twice), so it is written before anything in the scene changes.
enum PluginDataForms {
    kPluginAsciiForm = 1,
    kPluginBinaryForm = 2,
    kPluginBothForms = 3,
    kPluginWrittenLive = 4,
    kPluginBinaryLive = kPluginBinaryForm | kPluginWrittenLive,
    // Plug-in values only marked, the plug-ins not asked: for a look at the scene's other values.
    kPluginLeftOut = 8,
};

// The current scene as a document.
void captureScene(SceneDoc& doc, int forms = kPluginBothForms);
std::string writeAscii(const SceneDoc& doc);
// The same text into a stream as it is made; false when a value or the stream failed.
bool writeAscii(const SceneDoc& doc, std::ostream& out);
std::string writeBinary(const SceneDoc& doc);
// The same bytes into a stream as they are made (a large scene is never held whole); false when
// the stream failed.
bool writeBinary(const SceneDoc& doc, std::ostream& out);
// A binary scene written in two parts: the nodes before the first with plug-in data (a mesh's
// records, tens of megabytes at a million vertices) while the plug-ins still write their states,
// the rest from the scene as captured after them, provided it starts as the first part did.
class BinarySceneWriter {
public:
    explicit BinarySceneWriter(std::ostream& out);
    ~BinarySceneWriter();
    BinarySceneWriter(const BinarySceneWriter&) = delete;
    BinarySceneWriter& operator=(const BinarySceneWriter&) = delete;
    // The header, the plug-ins required and the nodes of `doc` before the first with plug-in
    // data: how many nodes were written.
    size_t writeStart(const SceneDoc& doc);
    // Whether `doc` gives the bytes `started` gave for its requirements and first nodes.
    static bool startsAlike(const SceneDoc& started, const SceneDoc& doc, size_t nodes);
    // The nodes of `doc` from `from` on, its connections and the checksum of every byte written;
    // false when a plug-in value failed.
    bool writeRest(const SceneDoc& doc, size_t from);

private:
    struct State;
    std::unique_ptr<State> s_;
};
// Readers and the checker fail with a reason and leave 'doc' incomplete.
// `progress`, when given, is told how many characters are read, now and then along the way.
// The plain words of a plug-in value stay in the text [chars, chars + size), which `holder` keeps
// and the document's values then share.
bool readAscii(const char* chars, size_t size, std::shared_ptr<const void> holder, SceneDoc& doc, std::string& err,
               const std::function<void(size_t)>& progress = {});
bool readBinary(const std::string& bytes, SceneDoc& doc, std::string& err);
// The checksum of a binary scene file taken on a thread of its own while the file comes in, so
// that the serial sum runs beside the reading, the parse and the check. The bytes come into
// `room` bytes at `bytes`, from the front, which stay in place until check() returns.
class BinaryChecksumFollower {
public:
    BinaryChecksumFollower(const char* bytes, size_t room);
    ~BinaryChecksumFollower();
    BinaryChecksumFollower(const BinaryChecksumFollower&) = delete;
    BinaryChecksumFollower& operator=(const BinaryChecksumFollower&) = delete;
    // The first n bytes are there.
    void arrived(size_t n);
    // Every byte is there (size of them): waits for the sum; false with the reason when the file
    // does not end with a checksum of every byte before it.
    bool check(size_t size, std::string& err);

private:
    struct State;
    std::unique_ptr<State> s_;
};
// The front of a file's bytes while they come in, for a reader that follows them on another
// thread.
class SceneArrival {
public:
    // The first n bytes are there.
    void arrived(size_t n);
    // No more will come: `size` bytes in all (0 when the reading failed).
    void ended(size_t size);
    // Waits until the first n bytes are there or no more will come; then the bytes there, and
    // whether that is all.
    size_t waitFor(size_t n, bool& all);

private:
    std::mutex m_;
    std::condition_variable cv_;
    size_t front_ = 0;
    bool ended_ = false;
};
// The records of a binary scene parsed while its bytes come into `bytes` (`expected` of them, the
// file's size when the reading began), each record once its bytes are there. The result and the
// reason are those readBinaryInPlace gives for the bytes that came; the caller takes the checksum
// (a BinaryChecksumFollower) and calls arrival.ended once the reading is over.
bool readBinaryFollowing(const std::shared_ptr<const SceneBytes>& bytes, size_t expected, SceneArrival& arrival,
                         SceneDoc& doc, std::string& err);
// A binary scene whose checksum the caller takes (a BinaryChecksumFollower): false when the
// bytes are no binary scene or do not parse. The document shares the file's bytes: a plug-in
// value is read later from where it lies in them.
bool readBinaryInPlace(const std::shared_ptr<const SceneBytes>& bytes, SceneDoc& doc, std::string& err);
// The binary form ends with "E" and this checksum (4 bytes, little-endian) of every byte before it.
uint32_t binarySceneChecksum(const char* bytes, size_t count);
// Checks types, names, parents, attribute paths, value kinds, plug-in data and connections
// against the running session, without changing it.
bool checkScene(const SceneDoc& doc, bool import, std::string& err);
// The words after "meshGeometry <mesh>" of an ASCII scene, checked.
bool meshGeometryFromWords(const std::vector<std::string>& words, MeshGeom& g, std::string& err);
// Builds the document into the scene; names that are taken get a number (import).
bool buildScene(const SceneDoc& doc, std::string& err);

}  // namespace reze
