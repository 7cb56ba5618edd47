/*
 * Holds a picture in memory as interleaved channels, bottom row first, in either a byte vector or
 * a float vector, with type_ telling which one is live. Image files are decoded to RGBA bytes with
 * the top row first, so reading turns the rows over and writing walks them from the bottom up. The
 * setters go through create(), which checks the shape and allocates, while reading, converting and
 * resizing replace the buffers themselves. Any of these invalidates pointers taken earlier from
 * pixels() or floatPixels().
 */
#include <reze/MImage.h>

#include <algorithm>
#include <cmath>
#include <reze/MFnDependencyNode.h>
#include <reze/MPlug.h>
#include "render/ImageFiles.h"
#include "foundation/RegularFile.h"

namespace {

// File buffers are top row first, memory is bottom row first.
void flipRows(unsigned char* data, unsigned w, unsigned h, size_t pixelBytes) {
    // Only h / 2 swaps are made: with h = 5, rows 0 and 4 and rows 1 and 3 change places and row 2
    // stays. A height of 0 or 1 leaves the data alone.
    size_t rowBytes = (size_t)w * pixelBytes;
    std::vector<unsigned char> tmp(rowBytes);
    for (unsigned y = 0; y < h / 2; ++y) {
        unsigned char* a = data + (size_t)y * rowBytes;
        unsigned char* b = data + (size_t)(h - 1 - y) * rowBytes;
        std::copy(a, a + rowBytes, tmp.begin());
        std::copy(b, b + rowBytes, a);
        std::copy(tmp.begin(), tmp.end(), b);
    }
}

// Clamps to 0..1 before scaling, so the cast can't overflow. lround rounds halves away from zero:
// 0.5 gives 127.5 and so 128.
unsigned char toByte(float v) {
    if (!(v > 0.0f)) return 0;   // NaN too
    if (v >= 1.0f) return 255;
    return (unsigned char)std::lround(v * 255.0f);
}

std::string extensionOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/pic" has no extension, while
    // "/a.b/pic.png" gives "png", without the dot.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

}  // namespace

MStatus MImage::create(unsigned int width, unsigned int height, unsigned int channels, MPixelType type) {
    // Both checks come before release(), so a refused call leaves the present picture untouched.
    if (!width || !height || channels < 1 || channels > 4 || (type != kByte && type != kFloat))
        return MStatus(MStatus::kInvalidParameter, "MImage::create: bad size, channels or pixel type");
    // The product is taken in 64 bits so that two large 32-bit sides can't wrap round to a small
    // number. 16384 by 16384 is exactly the limit and still passes.
    if ((unsigned long long)width * height > (1ull << 28))
        return MStatus(MStatus::kInsufficientMemory, "MImage::create: picture too large");
    release();
    width_ = width;
    height_ = height;
    channels_ = channels;
    type_ = type;
    size_t n = (size_t)width * height * channels;
    // A new picture is all zeros, which means a fourth channel starts at 0 and not at full.
    if (type == kByte) bytes_.assign(n, 0);
    else floats_.assign(n, 0.0f);
    return MStatus::kSuccess;
}

MStatus MImage::release() {
    width_ = height_ = channels_ = 0;
    type_ = kUnknown;
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<unsigned char>().swap(bytes_);
    std::vector<float>().swap(floats_);
    return MStatus::kSuccess;
}

MStatus MImage::readFromFile(const MString& pathName, MPixelType type) {
    if (type != kByte && type != kFloat) return MStatus(MStatus::kInvalidParameter, "MImage: bad pixel type");
    const std::string path = pathName.str();
    // Decoding goes into locals, so a failed read keeps the picture held before.
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    std::string err;
    bool ok = false;
    if (reze::notARegularFile(path)) return MStatus(MStatus::kFailure, MString("MImage: ") + reze::notARegularFileText(path).c_str());
    switch (reze::sniffImageFile(path)) {
    case reze::ImageFormat::kPng: ok = reze::readPng(path, rgba, w, h, err); break;
    case reze::ImageFormat::kJpeg: ok = reze::readJpeg(path, rgba, w, h, err); break;
    default: err = "not a PNG or JPEG file: " + path; break;
    }
    if (!ok) return MStatus(MStatus::kFailure, MString("MImage: ") + err.c_str());
    flipRows(rgba.data(), w, h, 4);
    // release() has to come before the fields are set and the bytes swapped in, as it would wipe
    // them. The result has four channels whatever the file held.
    release();
    width_ = w;
    height_ = h;
    channels_ = 4;
    type_ = kByte;
    bytes_.swap(rgba);
    // The conversion works from type_ and bytes_, so both must be in place by now.
    if (type == kFloat) convertPixelFormat(kFloat);
    return MStatus::kSuccess;
}

MStatus MImage::readFromTextureNode(const MObject& node, MPixelType type) {
    MStatus st;
    MFnDependencyNode fn(node, &st);
    if (!st) return MStatus(MStatus::kInvalidParameter, "MImage: not a node");
    MPlug p = fn.findPlug("fileTextureName", &st);
    if (!st || p.isNull()) return MStatus(MStatus::kInvalidParameter, "MImage: not a file texture node");
    MString name;
    p.getValue(name);
    if (!name.length()) return MStatus(MStatus::kFailure, "MImage: file texture node names no file");
    return readFromFile(name, type);
}

MStatus MImage::writeToFile(const MString& pathName, const MString& outputFormat) const {
    const std::string path = pathName.str();
    // An explicit format wins over the extension: "png" with a path ending in ".jpg" writes PNG
    // data under that name.
    std::string fmtName = outputFormat.length() ? outputFormat.str() : extensionOf(path);
    reze::ImageFormat fmt = reze::imageFormatNamed(fmtName);
    if (fmt == reze::ImageFormat::kNone)
        return MStatus(MStatus::kInvalidParameter, MString("MImage: unsupported image format \"") + fmtName.c_str() + "\"");
    if (!width_ || !height_ || type_ == kUnknown) return MStatus(MStatus::kFailure, "MImage: empty picture");
    // Expand to RGBA bytes, top row first.
    std::vector<unsigned char> rgba((size_t)width_ * height_ * 4, 255);
    for (unsigned y = 0; y < height_; ++y) {
        // Output row 0 takes the last row in memory, which undoes the bottom-up storage.
        unsigned srcRow = height_ - 1 - y;
        for (unsigned x = 0; x < width_; ++x) {
            size_t s = ((size_t)srcRow * width_ + x) * channels_;
            unsigned char* d = &rgba[((size_t)y * width_ + x) * 4];
            auto at = [&](unsigned c) { return type_ == kByte ? bytes_[s + c] : toByte(floats_[s + c]); };
            if (channels_ >= 3) {
                for (unsigned c = 0; c < channels_; ++c) d[c] = at(c);
            } else {   // grey, with alpha in the second channel when there are two
                d[0] = d[1] = d[2] = at(0);
                if (channels_ == 2) d[3] = at(1);
            }
        }
    }
    std::string err;
    // Anything that is not PNG goes to the JPEG writer, so a further format in ImageFormat needs a
    // branch of its own here.
    bool ok = fmt == reze::ImageFormat::kPng ? reze::writePng(path, rgba.data(), width_, height_, err)
                                             : reze::writeJpeg(path, rgba.data(), width_, height_, 95, err);
    if (!ok) return MStatus(MStatus::kFailure, MString("MImage: ") + err.c_str());
    return MStatus::kSuccess;
}

MStatus MImage::getSize(unsigned int& width, unsigned int& height) const {
    width = width_;
    height = height_;
    return MStatus::kSuccess;
}

// Counts bytes per pixel, not bits: four float channels give 16, four byte channels 4, and an
// empty picture 0.
unsigned int MImage::depth(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return type_ == kFloat ? channels_ * 4 : channels_;
}

// Gives null with a failure status for a float picture as well as an empty one; nothing is
// converted on the way.
unsigned char* MImage::pixels(MStatus* st) const {
    bool have = type_ == kByte && !bytes_.empty();
    if (st) *st = have ? MStatus::kSuccess : MStatus::kFailure;
    return have ? bytes_.data() : nullptr;
}

float* MImage::floatPixels(MStatus* st) const {
    bool have = type_ == kFloat && !floats_.empty();
    if (st) *st = have ? MStatus::kSuccess : MStatus::kFailure;
    return have ? floats_.data() : nullptr;
}

MStatus MImage::setPixels(const unsigned char* pixels, unsigned int width, unsigned int height) {
    if (!pixels || !width || !height) return MStatus::kInvalidParameter;
    // The channel count must be read before create(), which resets it. An existing picture keeps
    // its count and an empty one gets 4, so the caller must supply width * height * that many
    // bytes: 16 for 2 by 2 RGBA.
    unsigned channels = channels_ ? channels_ : 4;
    MStatus st = create(width, height, channels, kByte);
    if (!st) return st;
    std::copy(pixels, pixels + bytes_.size(), bytes_.begin());
    return MStatus::kSuccess;
}

// Unlike setPixels(), the channel count comes from the caller; create() refuses one outside 1 to
// 4.
MStatus MImage::setFloatPixels(const float* pixels, unsigned int width, unsigned int height, unsigned int channels) {
    if (!pixels || !width || !height) return MStatus::kInvalidParameter;
    MStatus st = create(width, height, channels, kFloat);
    if (!st) return st;
    std::copy(pixels, pixels + floats_.size(), floats_.begin());
    return MStatus::kSuccess;
}

MStatus MImage::convertPixelFormat(MPixelType type, double scale, double offset) {
    if (type != kByte && type != kFloat) return MStatus::kInvalidParameter;
    if (type_ == kUnknown) return MStatus::kFailure;
    // When the type already matches, scale and offset are not applied.
    if (type == type_) return MStatus::kSuccess;
    if (type == kFloat) {
        floats_.resize(bytes_.size());
        // Scale and offset act on the 0..1 value: with scale 2 and offset -1, byte 0 becomes -1
        // and byte 255 becomes 1. Going back takes scale 0.5 and offset 0.5, since the other
        // branch also multiplies first and then adds.
        for (size_t i = 0; i < bytes_.size(); ++i) floats_[i] = (float)(bytes_[i] / 255.0 * scale + offset);
        std::vector<unsigned char>().swap(bytes_);
    } else {
        bytes_.resize(floats_.size());
        for (size_t i = 0; i < floats_.size(); ++i) bytes_[i] = toByte((float)(floats_[i] * scale + offset));
        std::vector<float>().swap(floats_);
    }
    type_ = type;
    return MStatus::kSuccess;
}

MStatus MImage::resize(int width, int height, bool preserveAspectRatio) {
    if (width <= 0 || height <= 0) return MStatus::kInvalidParameter;
    if (type_ == kUnknown) return MStatus::kFailure;
    unsigned nw = (unsigned)width, nh = (unsigned)height;
    if (preserveAspectRatio) {
        // The smaller ratio makes the picture fit inside the box: 400 by 200 into 100 by 100 gives
        // 0.25 and so 100 by 50. A side that would round to 0 is kept at 1.
        double s = std::min((double)width / width_, (double)height / height_);
        nw = std::max(1u, (unsigned)std::lround(width_ * s));
        nh = std::max(1u, (unsigned)std::lround(height_ * s));
    }
    std::vector<unsigned char> nb;
    std::vector<float> nf;
    if (type_ == kByte) nb.resize((size_t)nw * nh * channels_);
    else nf.resize((size_t)nw * nh * channels_);
    for (unsigned y = 0; y < nh; ++y) {
        // Picks the nearest source row without blending. The half-height term moves the pick
        // towards the middle of each span: from 4 rows to 2, rows 1 and 3 are taken, not 0 and 2.
        // The 64-bit product keeps large sizes from overflowing.
        unsigned sy = std::min(height_ - 1, (unsigned)(((unsigned long long)y * height_ + height_ / 2) / nh));
        for (unsigned x = 0; x < nw; ++x) {
            unsigned sx = std::min(width_ - 1, (unsigned)(((unsigned long long)x * width_ + width_ / 2) / nw));
            size_t s = ((size_t)sy * width_ + sx) * channels_, d = ((size_t)y * nw + x) * channels_;
            for (unsigned c = 0; c < channels_; ++c) {
                if (type_ == kByte) nb[d + c] = bytes_[s + c];
                else nf[d + c] = floats_[s + c];
            }
        }
    }
    // Only the buffer of the current type was sized, so the swap leaves the other one empty.
    bytes_.swap(nb);
    floats_.swap(nf);
    width_ = nw;
    height_ = nh;
    return MStatus::kSuccess;
}

MStatus MImage::verticalFlip() {
    if (type_ == kByte) flipRows(bytes_.data(), width_, height_, channels_);
    else if (type_ == kFloat)
        flipRows(reinterpret_cast<unsigned char*>(floats_.data()), width_, height_, channels_ * sizeof(float));
    return MStatus::kSuccess;
}

bool MImage::filterExists(const MString& format) {
    // Uses the same lookup as writeToFile(), so the two agree on which names are accepted.
    return reze::imageFormatNamed(format.str()) != reze::ImageFormat::kNone;
}
