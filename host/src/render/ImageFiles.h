#pragma once
// Encoding and decoding of picture files. Buffers hold 8-bit RGBA pixels, top row first.
#include <string>
#include <vector>

namespace reze {

enum class ImageFormat { kNone, kPng, kJpeg };

// "png", "jpg", "jpeg" in any case; kNone for anything else.
ImageFormat imageFormatNamed(const std::string& name);
// What the file's first bytes say it holds; kNone when it is neither format or cannot be read.
ImageFormat sniffImageFile(const std::string& path);

// Each returns false with a reason in 'err' and leaves the outputs alone on failure.
bool readPng(const std::string& path, std::vector<unsigned char>& rgba, unsigned& w, unsigned& h, std::string& err);
bool readJpeg(const std::string& path, std::vector<unsigned char>& rgba, unsigned& w, unsigned& h, std::string& err);
bool writePng(const std::string& path, const unsigned char* rgba, unsigned w, unsigned h, std::string& err);
// JPEG has no alpha: the alpha channel is dropped.
bool writeJpeg(const std::string& path, const unsigned char* rgba, unsigned w, unsigned h, int quality,
               std::string& err);

}  // namespace reze
