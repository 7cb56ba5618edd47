#pragma once
// A picture in memory: RGBA pixels of 8-bit or float channels.
//
// Row 0 in memory is the bottom row of the picture (the order in which OpenGL reads pixels
// back); files hold the top row first, so reading and writing turn the rows over. PNG and
// JPEG are the formats read and written; any other format is refused.
#include <vector>
#include <reze/MObject.h>
#include <reze/MStatus.h>
#include <reze/MString.h>

class MImage {
public:
    enum MPixelType { kUnknown = 0, kByte, kFloat };
    enum MImageFilterFormat { kNoFormat = 0, kHwTexture, kRGBAFormat };

    MImage() = default;
    ~MImage() = default;
    MImage(const MImage&) = default;
    MImage& operator=(const MImage&) = default;

    // A width x height picture with the given channels (1 to 4), all zero.
    MStatus create(unsigned int width, unsigned int height, unsigned int channels = 4, MPixelType type = kByte);
    // Reads a PNG or JPEG file (recognised by its first bytes, not by its name) into RGBA pixels
    // of the asked type. A failed read leaves the image as it was.
    MStatus readFromFile(const MString& pathName, MPixelType type = kByte);
    // Reads the picture named by a file texture node's "fileTextureName".
    MStatus readFromTextureNode(const MObject& fileTextureNode, MPixelType type = kByte);
    // Writes the picture in the named format ("png", "jpg" or "jpeg", any case); with no format
    // the file name's extension names it. Any other format fails and writes nothing.
    MStatus writeToFile(const MString& pathName, const MString& outputFormat = MString()) const;
    MStatus writeToFileWithDepth(const MString& pathName, const MString& outputFormat = MString(),
                                 bool writeDepth = false) const {
        return writeToFile(pathName, outputFormat);
    }

    MStatus getSize(unsigned int& width, unsigned int& height) const;
    // Bytes per pixel: channels for byte pictures, four times that for float pictures.
    unsigned int depth(MStatus* st = nullptr) const;
    MPixelType pixelType(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return type_; }
    bool isRGBA(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return channels_ == 4; }
    // The pixel buffers: null when the picture has none of that type.
    unsigned char* pixels(MStatus* st = nullptr) const;
    float* floatPixels(MStatus* st = nullptr) const;
    // Copies width x height pixels of the image's channel count into the picture, which takes the
    // new size and type.
    MStatus setPixels(const unsigned char* pixels, unsigned int width, unsigned int height);
    MStatus setFloatPixels(const float* pixels, unsigned int width, unsigned int height, unsigned int channels = 4);
    // Converts between byte and float channels (0..255 and 0..1).
    MStatus convertPixelFormat(MPixelType type, double scale = 1.0, double offset = 0.0);
    // Nearest-pixel resampling to a new size.
    MStatus resize(int width, int height, bool preserveAspectRatio = true);
    MStatus verticalFlip();
    MStatus release();

    static bool filterExists(const MString& format);

private:
    unsigned int width_ = 0, height_ = 0, channels_ = 0;
    MPixelType type_ = kUnknown;
    // Mutable because the platform hands out writable buffers from const images.
    mutable std::vector<unsigned char> bytes_;
    mutable std::vector<float> floats_;
};
