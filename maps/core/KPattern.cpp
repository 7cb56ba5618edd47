/*
 * Keeps the sample blocks of a brush pattern, turns brush-space and texture-space coordinates into
 * indices into them, and saves and loads the pattern through a chunk stream. The blocks and the
 * two strings are malloc'ed and owned by the object, and the coordinate lookups answer a missing
 * block with a neutral value. AllocateBlocks only supplies uninitialised memory, which has to be
 * filled before the lookups mean anything. Being selected requires both the swatch and the
 * preview, a rule that Select, Clear and Read uphold.
 */
#include "maps/core/KPattern.h"

#include <cstdlib>
#include <cstring>

#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {

namespace {

// Has to outlive every call, because the colour lookups return references and fall back to this
// texel.
const KPoint4 kWhiteTexel(1.0f, 1.0f, 1.0f, 1.0f);

// Write and Read share these numbers; after a change to one, Read would treat members already
// stored under the old number as unknown.
enum : unsigned short {
    kTagPattern = 1280,
    kTagName = 1281,
    kTagPreview = 1282,
    kTagSwatch = 1283,
    kTagSelected = 1284,
    kTagFile = 1285,
};

// Null text is stored as "none" just like empty text; the result is null only when malloc fails.
// The caller frees it.
char* CopyText(const char* text)
{
    const char* src = (text && *text) ? text : "none";
    size_t n = std::strlen(src) + 1;
    char* s = static_cast<char*>(std::malloc(n));
    if (s) std::memcpy(s, src, n);
    return s;
}

// Takes the pointer by reference so that the member itself becomes null; a second call on the same
// block is then harmless.
template <class T>
void FreeBlock(T*& block)
{
    std::free(block);
    block = nullptr;
}

// Inside [-1, 1] (NaN is outside); gives the grid cell of the coordinate.
bool SwatchCell(float t, int& cell)
{
    // The test is written as a negation so that NaN fails it. Inside the range, 0 becomes 0.5 * 59
    // = 29.5, cell 29, and 1 becomes cell 59, the last one.
    if (!(t >= -1.0f && t <= 1.0f)) return false;
    float a = t + 1.0f;
    a = a * 0.5f;
    cell = static_cast<int>(a * static_cast<float>(KPattern::kSwatchStride));
    return true;
}

// Map cell of a coordinate that has been folded into [0, 1]; values that no
// caller passes (outside the map, NaN) are held at the map's edge.
int MapCell(float t)
{
    float c = t * static_cast<float>(KPattern::kMapStride);
    if (!(c >= 0.0f)) return 0;
    if (c > static_cast<float>(KPattern::kMapStride)) return KPattern::kMapStride;
    return static_cast<int>(c);
}

}  // namespace

KPattern::KPattern() = default;

KPattern::~KPattern()
{
    FreeBlock(previewSwatch);
    FreeBlock(swatch);
    FreeBlock(colorSwatch);
    FreeBlock(map);
    FreeBlock(colorMap);
    FreeBlock(altMap);
    FreeBlock(altColorMap);
    FreeBlock(name);
    FreeBlock(file);
}

void KPattern::SetName(const char* text)
{
    std::free(name);
    name = CopyText(text);
}

const char* KPattern::GetName() { return name; }

void KPattern::SetFile(const char* text)
{
    std::free(file);
    file = CopyText(text);
}

const char* KPattern::GetFile() { return file; }

void KPattern::CopyNameAndFile(const KPattern& other)
{
    auto copy = [](const char* text) -> char* {
        if (!text) return nullptr;
        const size_t n = std::strlen(text) + 1;
        char* s = static_cast<char*>(std::malloc(n));
        if (s) std::memcpy(s, text, n);
        return s;
    };
    // Copying from itself would free the two strings before they are read.
    if (&other == this) return;
    std::free(name);
    std::free(file);
    name = copy(other.name);
    file = copy(other.file);
}

bool KPattern::Reload() { return LoadFromFile(); }

bool KPattern::Rebuild() { return RebuildFromImage(); }

bool KPattern::IsSelected() { return selected; }

bool KPattern::Select(bool on)
{
    // Deselecting needs no blocks and always succeeds.
    if (!on) {
        selected = false;
        return true;
    }
    selected = swatch != nullptr && previewSwatch != nullptr;
    return selected;
}

// With the preview gone, Select(true) answers false until the blocks have been allocated again.
void KPattern::Clear()
{
    FreeBlock(previewSwatch);
    FreeBlock(map);
    FreeBlock(colorMap);
    FreeBlock(altMap);
    FreeBlock(altColorMap);
    selected = false;
}

// After a failure the blocks already obtained stay, so a later call only tries for the missing
// ones. The replacement maps go because SampleMap and GetMapTexel would prefer them to the newly
// built maps.
bool KPattern::AllocateBlocks()
{
    if (!swatch) swatch = static_cast<float*>(std::malloc(kSwatchBytes));
    if (!colorSwatch) colorSwatch = static_cast<KPoint4*>(std::malloc(sizeof(KPoint4) * kSwatchTexels));
    if (!previewSwatch) previewSwatch = static_cast<unsigned char*>(std::malloc(kPreviewBytes));
    if (!map) map = static_cast<float*>(std::malloc(sizeof(float) * kMapTexels));
    if (!colorMap) colorMap = static_cast<KPoint4*>(std::malloc(sizeof(KPoint4) * kMapTexels));
    FreeBlock(altMap);
    FreeBlock(altColorMap);
    return swatch && colorSwatch && previewSwatch && map && colorMap;
}

void KPattern::SetAltMap(float* block)
{
    // Installing the block already held must not free it. Null removes the replacement and brings
    // the base map back into use.
    if (block == altMap) return;
    std::free(altMap);
    altMap = block;
}

void KPattern::SetAltColorMap(KPoint4* block)
{
    if (block == altColorMap) return;
    std::free(altColorMap);
    altColorMap = block;
}

void KPattern::GetPreviewRGB(int column, int row, unsigned char& r, unsigned char& g,
                             unsigned char& b) const
{
    if (!previewSwatch || column < 0 || column >= kSwatchSide || row < 0 || row >= kSwatchSide) {
        r = g = b = 0;
        return;
    }
    // The preview uses the full row length of 60, unlike the other blocks: column 2 of row 1
    // starts at byte 3 * (60 + 2) = 186.
    const unsigned char* t = previewSwatch + 3 * (kSwatchSide * row + column);
    r = t[0];
    g = t[1];
    b = t[2];
}

float KPattern::SampleSwatch(float u, float v) const
{
    // Both cells are set whenever the return below the test is reached; a failed test leaves
    // before they are read.
    int c, r;
    if (!swatch || !SwatchCell(u, c) || !SwatchCell(v, r)) return 0.0f;
    return swatch[c + kSwatchStride * r];
}

const KPoint4& KPattern::GetSwatchPixel(float u, float v) const
{
    int c, r;
    if (!colorSwatch || !SwatchCell(u, c) || !SwatchCell(v, r)) return kWhiteTexel;
    return colorSwatch[c + kSwatchStride * r];
}

int KPattern::MapIndex(float u, float v) const
{
    // Mirrors u, then folds negative values up by one period. For u = 0.25, fu is 0.75 and the
    // column is trunc(1109.25) = 1109; u = 1.25 gives -0.25 and folds to the same column. In v
    // only negative input is folded, so -0.25 also reads at 0.75.
    float fu = 1.0f - u;
    if (fu < 0.0f) fu = fu + 1.0f;
    float fv = v;
    if (v < 0.0f) fv = v + 1.0f;
    return MapCell(fu) + kMapStride * MapCell(fv);
}

float KPattern::SampleMap(float u, float v) const
{
    const float* block = altMap ? altMap : map;
    if (!block) return 0.0f;
    return block[MapIndex(u, v)];
}

const KPoint4& KPattern::GetMapTexel(float u, float v) const
{
    const KPoint4* block = altColorMap ? altColorMap : colorMap;
    if (!block) return kWhiteTexel;
    return block[MapIndex(u, v)];
}

int KPattern::Write(KChunkStream& s)
{
    int rc;
    if ((rc = s.BeginChunk(kTagPattern))) return rc;
    if (name && (rc = s.WriteMemberString(kTagName, name))) return rc;
    // A pattern with a file stores only the path, since Read rebuilds the blocks from it; one
    // without a file must carry its preview and swatch itself. The maps and the colour swatch are
    // not written in either case.
    if (!file) {
        if (previewSwatch && (rc = s.WriteMemberData(kTagPreview, previewSwatch, kPreviewBytes)))
            return rc;
        if (swatch && (rc = s.WriteMemberData(kTagSwatch, swatch, kSwatchBytes, sizeof(float))))
            return rc;
    }
    if (file && (rc = s.WriteMemberString(kTagFile, file))) return rc;
    if ((rc = s.WriteMemberInt(kTagSelected, selected ? 1 : 0))) return rc;
    return s.EndChunk();
}

int KPattern::Read(KChunkStream& s)
{
    bool fileRead = false;
    int rc = s.ReadObject(kTagPattern, [&](uint16_t tag) -> int {
        switch (tag) {
        case kTagName:
        case kTagFile: {
            char* text = nullptr;
            int r = s.ReadString(text);
            if (r) return r;
            // The old string is freed only after the new one was read, so a failed read keeps it.
            char*& dest = tag == kTagName ? name : file;
            std::free(dest);
            dest = text;
            if (tag == kTagFile) fileRead = true;
            return 0;
        }
        case kTagPreview:
        case kTagSwatch: {
            void* block = nullptr;
            uint32_t count = 0;
            int r = s.ReadData(block, count);
            if (r) return r;
            // The samplers rely on the exact block sizes: a block of another
            // size is dropped, so the pattern cannot be selected.
            const uint32_t want = tag == kTagPreview ? kPreviewBytes : kSwatchBytes;
            if (count != want) {
                std::free(block);
                block = nullptr;
            }
            if (tag == kTagPreview) {
                std::free(previewSwatch);
                previewSwatch = static_cast<unsigned char*>(block);
            } else {
                std::free(swatch);
                swatch = static_cast<float*>(block);
            }
            return 0;
        }
        case kTagSelected: {
            int32_t value = 0;
            int r = s.ReadInt(value);
            if (r) return r;
            selected = value != 0;
            return 0;
        }
        default:
            return KChunkStream::kUnknownMember;
        }
    });
    if (rc) return rc;
    // Loading waits until the whole object has been read, so the order of the members does not
    // matter. Its result is ignored: a file that cannot be loaded does not make the read fail.
    if (fileRead) LoadFromFile();
    // A selected flag read without the blocks it needs does not stand.
    if (selected && !(swatch && previewSwatch)) selected = false;
    return 0;
}

}  // namespace DorvantaSDK
