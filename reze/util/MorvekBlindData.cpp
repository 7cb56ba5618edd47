// The saved-state data type: binary and ASCII readers and writers, copy, and serialising the
// owner node on demand.
#include "reze/util/MorvekBlindData.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <string>
#include <vector>
#include <reze/MArgList.h>
#include <reze/MGlobal.h>
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KParallelFor.h"
#include "reze/util/MorvekTypeIds.h"

const MTypeId MorvekBlindData::id(MorvekTypeIds::kBlindData);
const MString MorvekBlindData::typeName("MorvekBlindData");

namespace {

MorvekBlindData::LegacyOwnerWriter g_legacyWriter = nullptr;
MorvekBlindData::SculptOwnerWriter g_sculptWriter = nullptr;

void putInt32(std::ostream& out, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                          static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    out.write(reinterpret_cast<const char*>(b), 4);
}

bool getInt32(std::istream& in, int32_t& v) {
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
    v = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

void sizeError(long long expected, long long stored) {
    MGlobal::displayError("MorvekBlindData: unexpected data size (expected size:" + std::to_string(expected) +
                          " stored size:" + std::to_string(stored) + ")");
}

// Sizes the buffer a reader fills before it changes the value; false when memory runs out.
bool reserveBytes(std::vector<unsigned char>& bytes, int32_t count) {
    try {
        bytes.resize(static_cast<size_t>(count));
        return true;
    } catch (const std::bad_alloc&) {
        MGlobal::displayError("MorvekBlindData: not enough memory for " + std::to_string(count) + " bytes.");
        return false;
    }
}

// A word of the ASCII form as the whole number it must be: an optional '-' and decimal digits that
// an int holds. "20.", ".4", "1.5" and "1e-400" are numbers, but none is a byte's whole number,
// and taking its integer part would read a damaged scene as another one.
bool wholeWord(const MArgList& args, unsigned int index, int& v) {
    MStatus st;
    const MString w = args.asString(index, &st);
    if (!st) return false;
    const char* p = w.asChar();
    const size_t n = w.length();
    const bool negative = n && p[0] == '-';
    size_t k = negative ? 1 : 0;
    if (k == n) return false;
    long long x = 0;
    for (; k < n; ++k) {
        if (p[k] < '0' || p[k] > '9') return false;
        x = x * 10 + (p[k] - '0');
        if (x > 2147483648LL) return false;
    }
    if (negative) x = -x;
    if (x > 2147483647LL) return false;
    v = static_cast<int>(x);
    return true;
}

}  // namespace

void MorvekBlindData::SetOwnerWriters(LegacyOwnerWriter legacy, SculptOwnerWriter sculpt) {
    g_legacyWriter = legacy;
    g_sculptWriter = sculpt;
}

MorvekBlindData::MorvekBlindData() : m_legacyOwner(nullptr), m_sculptOwner(nullptr) {}

MorvekBlindData::MorvekBlindData(MorvekNode* legacyOwner) : m_legacyOwner(legacyOwner), m_sculptOwner(nullptr) {}

MorvekBlindData::MorvekBlindData(MorvekNode2* sculptOwner) : m_legacyOwner(nullptr), m_sculptOwner(sculptOwner) {}

// The stream base releases the buffer.
MorvekBlindData::~MorvekBlindData() = default;

void* MorvekBlindData::creator() { return new MorvekBlindData; }

MTypeId MorvekBlindData::typeId() const { return id; }

MString MorvekBlindData::name() const { return typeName; }

bool MorvekBlindData::readValuesMatch() const {
    const unsigned char* p = GetData();
    if (m_readValues.empty() || !p || m_readValues.size() != GetSize()) return false;
    for (size_t i = 0; i < m_readValues.size(); ++i)
        if (static_cast<unsigned char>(m_readValues[i] & 0xFF) != p[i]) return false;
    return true;
}

bool MorvekBlindData::adoptBytes(const unsigned char* bytes, unsigned int count) {
    if (Resize(count) != kOk) return false;
    if (count) std::memcpy(GetData(), bytes, count);
    return true;
}

void MorvekBlindData::writeBytes(std::ostream& out) const {
    uint32_t size = GetSize();
    putInt32(out, static_cast<int32_t>(size));
    const char* p = reinterpret_cast<const char*>(GetData());
    while (size > kWritePiece) {
        out.write(p, kWritePiece);
        p += kWritePiece;
        size -= kWritePiece;
    }
    if (size) out.write(p, size);
}

MStatus MorvekBlindData::writeBinary(std::ostream& out) {
    try {
        if (GetSize() != 0 && GetData()) {
            writeBytes(out);
        } else if (m_legacyOwner || m_sculptOwner) {
            // Serialised on demand; the bytes stay, so writing the value again asks no one.
            if (BeginWrite() != kOk) return MStatus::kFailure;
            if (m_legacyOwner) {
                if (g_legacyWriter) g_legacyWriter(*m_legacyOwner, *this);
            } else if (g_sculptWriter) {
                g_sculptWriter(*m_sculptOwner, *this);
            }
            EndWrite();
            writeBytes(out);
        } else {
            putInt32(out, 4);
            putInt32(out, 1);
        }
        return out.fail() || out.bad() ? MStatus::kFailure : MStatus::kSuccess;
    } catch (...) {
        MGlobal::displayError("MorvekBlindData: exception occured.");
        return MStatus::kFailure;
    }
}

MStatus MorvekBlindData::readBinary(std::istream& in, unsigned int length) {
    int32_t stored = 0;
    if (!getInt32(in, stored)) return MStatus::kFailure;
    long long rest4 = (long long)length - 4, rest8 = (long long)length - 8;
    if (stored < 0 || (stored != rest4 && stored != rest8)) {
        sizeError(rest4, stored);
        return MStatus::kFailure;
    }
    if (stored == rest8) {
        int32_t ignored;
        if (!getInt32(in, ignored)) return MStatus::kFailure;
    }
    if (!GetData() && GetSize() == 0) {
        // An empty value (as the host makes one to read into) takes the bytes straight into its
        // buffer; a short stream leaves it empty again. A large state is then held once.
        if (stored == 0) return MStatus::kSuccess;
        if (Resize(static_cast<uint32_t>(stored)) != kOk) {
            MGlobal::displayError("MorvekBlindData: not enough memory for " + std::to_string(stored) + " bytes.");
            return MStatus::kFailure;
        }
        if (!in.read(reinterpret_cast<char*>(GetData()), stored) || in.bad()) {
            Clear();
            return MStatus::kFailure;
        }
        m_readValues.clear();
        return MStatus::kSuccess;
    }
    // Read whole before anything changes, so a short stream or a lack of memory leaves the value
    // as it was.
    std::vector<unsigned char> bytes;
    if (!reserveBytes(bytes, stored)) return MStatus::kFailure;
    if (stored && !in.read(reinterpret_cast<char*>(bytes.data()), stored)) return MStatus::kFailure;
    if (in.bad() || !adoptBytes(bytes.data(), static_cast<unsigned int>(stored))) return MStatus::kFailure;
    m_readValues.clear();
    return MStatus::kSuccess;
}

namespace {
// Words of a stretch the workers claim one at a time: fewer are not worth waking the pool for,
// and many stretches let the others take over from a worker the system runs late.
const int kWordsPerStretch = 1 << 18;
}  // namespace

MStatus MorvekBlindData::readASCII(const MArgList& args, unsigned int& lastElement) {
    if (args.length() == 0) return MStatus::kFailure;
    unsigned int index = lastElement;
    int count = 0;
    if (!wholeWord(args, index, count)) {
        MGlobal::displayError("MorvekBlindData: the byte count is not a whole number.");
        return MStatus::kFailure;
    }
    ++index;
    long long available = (long long)args.length() - index;
    if (count < 0 || count > available) {
        sizeError(available, count);
        return MStatus::kFailure;
    }
    // An empty value (as the host makes one to read into) takes the bytes straight into its
    // buffer, emptied again should a word not be a number; any other is read aside first, so
    // that a failure leaves it as it was. A large state is then held once.
    const bool inPlace = !GetData() && GetSize() == 0;
    std::vector<unsigned char> aside;
    unsigned char* bytes = nullptr;
    if (inPlace) {
        if (count && Resize(static_cast<uint32_t>(count)) != kOk) {
            MGlobal::displayError("MorvekBlindData: not enough memory for " + std::to_string(count) + " bytes.");
            return MStatus::kFailure;
        }
        bytes = GetData();
        // Made present at once (in large pages where the system has them): the workers' first
        // writes would otherwise each fault a fresh page in.
        DorvantaSDK::KPrefault(bytes, static_cast<size_t>(count));
    } else {
        if (!reserveBytes(aside, count)) return MStatus::kFailure;
        bytes = aside.data();
    }
    const unsigned int first = index;
    // A sculpt node's saved state is millions of words: they are read on the worker pool, each
    // stretch keeping its first word that is no number or no byte, and whether a byte was written
    // signed.
    const int stretches = count ? (count - 1) / kWordsPerStretch + 1 : 0;
    std::vector<int> bad(static_cast<size_t>(stretches), -1);
    std::vector<char> notByte(bad.size(), 0), signedIn(bad.size(), 0);
    DorvantaSDK::KParallelFor(stretches, 1, [&](int from, int to) {
        for (int r = from; r < to; ++r) {
            const int b = r * kWordsPerStretch, e = std::min(count, b + kWordsPerStretch);
            bool signedHere = false;
            // The plain bytes in one sweep; a word that is none is read on its own, and the sweep
            // goes on after it.
            for (int i = b; i < e; ++i) {
                i += static_cast<int>(args.asBytes(first + static_cast<unsigned int>(i), static_cast<unsigned int>(e - i), bytes + i));
                if (i == e) break;
                int v = 0;
                const bool number = wholeWord(args, first + static_cast<unsigned int>(i), v);
                if (!number || v < -128 || v > 255) {
                    bad[r] = i;
                    notByte[r] = number;
                    break;
                }
                // Older scenes wrote their bytes signed: -128 to -1 stand for 128 to 255.
                bytes[i] = static_cast<unsigned char>(v & 0xFF);
                signedHere = signedHere || v < 0;
            }
            signedIn[r] = signedHere;
        }
    });
    for (size_t r = 0; r < bad.size(); ++r)
        if (bad[r] >= 0) {
            MGlobal::displayError("MorvekBlindData: byte " + std::to_string(bad[r]) +
                                  (notByte[r] ? " is not a byte (-128 to 255)." : " is not a whole number."));
            if (inPlace) Clear();
            return MStatus::kFailure;
        }
    const bool wide = std::find(signedIn.begin(), signedIn.end(), 1) != signedIn.end();
    index = first + static_cast<unsigned int>(count);
    std::vector<int> values;
    if (wide) {
        try {
            values.resize(static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            MGlobal::displayError("MorvekBlindData: not enough memory for " + std::to_string(count) + " values.");
            if (inPlace) Clear();
            return MStatus::kFailure;
        }
        for (int i = 0; i < count; ++i) values[i] = args.asInt(first + i);
    }
    if (!inPlace && !adoptBytes(aside.data(), static_cast<unsigned int>(count))) return MStatus::kFailure;
    m_readValues.swap(values);
    lastElement = index;
    return MStatus::kSuccess;
}

MStatus MorvekBlindData::writeASCII(std::ostream& out) {
    const unsigned char* p = GetData();
    uint32_t size = p ? GetSize() : 0;
    // Each byte's blank and digits, made once: a large state is millions of bytes.
    struct ByteWords {
        char text[256][5] = {};
        unsigned char size[256] = {};
        ByteWords() {
            for (int b = 0; b < 256; ++b) size[b] = static_cast<unsigned char>(std::snprintf(text[b], sizeof text[b], " %d", b));
        }
    };
    static const ByteWords kBytes;
    // The text (up to four characters a byte) goes out in pieces as it is made: a large state's
    // text is never held whole.
    const size_t kPiece = size_t(1) << 16;
    char piece[kPiece + 32];
    size_t used = static_cast<size_t>(std::snprintf(piece, sizeof piece, "%u", size));
    const int* wide = readValuesMatch() ? m_readValues.data() : nullptr;
    for (uint32_t i = 0; i < size; ++i) {
        if (wide) {
            used += static_cast<size_t>(std::snprintf(piece + used, 16, " %d", wide[i]));
        } else {
            const unsigned char b = p[i];
            std::memcpy(piece + used, kBytes.text[b], 4);
            used += kBytes.size[b];
        }
        if (used >= kPiece) {
            out.write(piece, std::streamsize(used));
            used = 0;
        }
    }
    out.write(piece, std::streamsize(used));
    return out.fail() || out.bad() ? MStatus::kFailure : MStatus::kSuccess;
}

void MorvekBlindData::copy(const MPxData& other) {
    if (other.typeId() != id) {
        MGlobal::displayError("MorvekBlindData: can not copy - type mismatch\n");
        return;
    }
    const MorvekBlindData& src = static_cast<const MorvekBlindData&>(other);
    if (&src == this) return;
    // Resizing resets the read position and the nesting depth.
    adoptBytes(src.GetData(), src.GetData() ? src.GetSize() : 0);
    m_readValues = src.m_readValues;
    m_legacyOwner = src.m_legacyOwner;
    m_sculptOwner = src.m_sculptOwner;
}
