#pragma once
// The saved-state data type "MorvekBlindData": a node's whole state as the bytes of a core stream,
// carried by the node's hidden "blindData" attribute through the host's scene files.
//
// Binary form (little-endian): s32 N, then N stream bytes. The reader also takes a form with one
// further 32-bit word between N and the bytes. A value with neither bytes nor owner is written as
// the placeholder 04 00 00 00 01 00 00 00.
// ASCII form: N, then each byte as a decimal number, blank-separated.
//
// A value is empty and ownerless (made by the host before it reads), empty with an owner (made by
// a node so that the node is serialised when the host writes the value), or filled. The owners
// are references only: the value never deletes or changes them.
#include <vector>
#include <reze/MPxData.h>
#include <reze/MString.h>
#include <reze/MTypeId.h>
#include "reze/util/MKBlindData.h"

class MorvekNode;
class MorvekNode2;

class MorvekBlindData : public MPxData, public MKBlindData {
public:
    // How an owner writes its whole state into the value's stream (between BeginWrite and
    // EndWrite). The node types install theirs; without one an owner writes nothing.
    typedef int (*LegacyOwnerWriter)(MorvekNode& owner, DorvantaSDK::KChunkStream& stream);
    typedef int (*SculptOwnerWriter)(MorvekNode2& owner, DorvantaSDK::KChunkStream& stream);
    static void SetOwnerWriters(LegacyOwnerWriter legacy, SculptOwnerWriter sculpt);

    MorvekBlindData();
    explicit MorvekBlindData(MorvekNode* legacyOwner);
    explicit MorvekBlindData(MorvekNode2* sculptOwner);
    ~MorvekBlindData() override;

    MStatus readASCII(const MArgList& args, unsigned int& lastElement) override;
    MStatus readBinary(std::istream& in, unsigned int length) override;
    MStatus writeASCII(std::ostream& out) override;
    MStatus writeBinary(std::ostream& out) override;
    void copy(const MPxData& other) override;
    MTypeId typeId() const override;
    MString name() const override;

    static void* creator();
    static const MTypeId id;
    static const MString typeName;

    // The numbers of an ASCII-read value when some bytes were written signed, as older scenes did
    // (-1 is stored as 255): kept as written, so that a value that is saved again unchanged writes
    // what was read. Empty when every number was 0 to 255. The ASCII writer writes them only while
    // the bytes are still their low 8 bits; the binary form holds bytes only. A number that is no
    // byte (past 255 or below -128) is refused with its position.
    const std::vector<int>& GetReadValues() const { return m_readValues; }
    void SetReadValues(const std::vector<int>& values) { m_readValues = values; }

    MorvekNode* GetLegacyOwner() const { return m_legacyOwner; }
    MorvekNode2* GetSculptOwner() const { return m_sculptOwner; }

    // Bytes per write call: larger buffers go out in pieces of this size.
    static const unsigned int kWritePiece = 100000000;

private:
    // Writes the size and the bytes, in pieces of kWritePiece.
    void writeBytes(std::ostream& out) const;
    // Replaces the stream's bytes by the given ones; false (value unchanged) when memory runs out.
    bool adoptBytes(const unsigned char* bytes, unsigned int count);

    // Whether the read values still stand for the bytes, number by number.
    bool readValuesMatch() const;

    MorvekNode* m_legacyOwner;
    MorvekNode2* m_sculptOwner;
    std::vector<int> m_readValues;
};
