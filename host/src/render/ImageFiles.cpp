#include "render/ImageFiles.h"

#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <png.h>
#include <jpeglib.h>
#include <jerror.h>

namespace reze {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { if (f) std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::string lower(std::string s) {
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

// Largest picture accepted from a file: guards the allocation against damaged headers.
constexpr unsigned long long kMaxPixels = 1ull << 28;

// The most bytes a PNG's deflate stream can unpack to per byte of it: a match of 258 bytes is
// coded in no fewer than two bits.
constexpr unsigned long long kMaxDeflateRatio = 1032;

unsigned long long fileBytes(FILE* f) {
    struct stat st;
    return ::fstat(::fileno(f), &st) == 0 && st.st_size > 0 ? (unsigned long long)st.st_size : 0;
}

}  // namespace

ImageFormat imageFormatNamed(const std::string& name) {
    std::string n = lower(name);
    if (n == "png") return ImageFormat::kPng;
    if (n == "jpg" || n == "jpeg") return ImageFormat::kJpeg;
    return ImageFormat::kNone;
}

ImageFormat sniffImageFile(const std::string& path) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return ImageFormat::kNone;
    unsigned char head[8] = {0};
    size_t n = std::fread(head, 1, sizeof head, f.get());
    if (n >= 8 && png_sig_cmp(head, 0, 8) == 0) return ImageFormat::kPng;
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ImageFormat::kJpeg;
    return ImageFormat::kNone;
}

// ------------------------------------------------------------------ PNG

namespace {

struct PngError {
    std::string text;
};

void pngError(png_structp png, png_const_charp msg) {
    static_cast<PngError*>(png_get_error_ptr(png))->text = msg ? msg : "png error";
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

}  // namespace

bool readPng(const std::string& path, std::vector<unsigned char>& rgba, unsigned& w, unsigned& h, std::string& err) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) { err = "cannot open " + path; return false; }
    PngError pe;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pe, pngError, pngWarning);
    if (!png) { err = "out of memory"; return false; }
    png_infop info = png_create_info_struct(png);
    if (!info) { png_destroy_read_struct(&png, nullptr, nullptr); err = "out of memory"; return false; }
    // Everything that must survive the long jump lives outside this frame's locals.
    std::vector<unsigned char> buf;
    std::vector<png_bytep> rows;
    png_uint_32 pw = 0, ph = 0;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        err = "damaged PNG file " + path + ": " + pe.text;
        return false;
    }
    png_init_io(png, f.get());
    png_set_user_limits(png, 1u << 16, 1u << 16);
    png_read_info(png, info);
    pw = png_get_image_width(png, info);
    ph = png_get_image_height(png, info);
    // A file far too short for the rows its header declares (344 bytes for 16384 x 16384) is
    // refused before a byte of the picture is allocated: every row is there in the file, at the
    // deflate stream's best packing, or the file is damaged.
    if ((unsigned long long)ph * png_get_rowbytes(png, info) > fileBytes(f.get()) * kMaxDeflateRatio) {
        png_destroy_read_struct(&png, &info, nullptr);
        err = "damaged PNG file " + path + ": the file is too short for a " + std::to_string(pw) + " x " +
              std::to_string(ph) + " picture";
        return false;
    }
    int color = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    if (bitDepth == 16) png_set_strip_16(png);
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(color & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if ((unsigned long long)pw * ph > kMaxPixels || png_get_rowbytes(png, info) != (size_t)pw * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        err = "unsupported PNG layout in " + path;
        return false;
    }
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        // Row by row, the picture growing as its rows come: a file that ends early stops the read
        // with only the rows it held allocated.
        for (png_uint_32 y = 0; y < ph; ++y) {
            buf.resize((size_t)(y + 1) * pw * 4);
            png_read_row(png, buf.data() + (size_t)y * pw * 4, nullptr);
        }
    } else {
        // Each pass of an interlaced picture fills rows all over it.
        buf.assign((size_t)pw * ph * 4, 0);
        rows.resize(ph);
        for (png_uint_32 y = 0; y < ph; ++y) rows[y] = buf.data() + (size_t)y * pw * 4;
        png_read_image(png, rows.data());
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    rgba.swap(buf);
    w = pw;
    h = ph;
    return true;
}

bool writePng(const std::string& path, const unsigned char* rgba, unsigned w, unsigned h, std::string& err) {
    if (!rgba || !w || !h) { err = "empty image"; return false; }
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) { err = "cannot open " + path + " for writing"; return false; }
    PngError pe;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pe, pngError, pngWarning);
    if (!png) { err = "out of memory"; return false; }
    png_infop info = png_create_info_struct(png);
    if (!info) { png_destroy_write_struct(&png, nullptr); err = "out of memory"; return false; }
    std::vector<png_bytep> rows(h);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        err = "cannot write PNG " + path + ": " + pe.text;
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < h; ++y) rows[y] = const_cast<png_bytep>(rgba + (size_t)y * w * 4);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(f.get()) != 0) { err = "cannot write " + path; return false; }
    return true;
}

// ------------------------------------------------------------------ JPEG

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
    bool truncated = false;
};

void jpegExit(j_common_ptr cinfo) {
    JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->text);
    std::longjmp(e->jump, 1);
}
void jpegMessage(j_common_ptr) {}
// The library reads past the end of a cut file as if the picture ended there, with only a
// warning; the reader counts that warning as the damage it is.
void jpegEmit(j_common_ptr cinfo, int level) {
    // The data ending early, or an end marker met inside the picture's data, leave the rest of the
    // picture made up: the file is damaged either way, and a tiny damaged file naming a huge picture
    // would otherwise be decoded to its end.
    const int code = cinfo->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        reinterpret_cast<JpegError*>(cinfo->err)->truncated = true;
}

}  // namespace

bool readJpeg(const std::string& path, std::vector<unsigned char>& rgba, unsigned& w, unsigned& h, std::string& err) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) { err = "cannot open " + path; return false; }
    jpeg_decompress_struct cinfo;
    JpegError je;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&je.mgr);
    je.mgr.error_exit = jpegExit;
    je.mgr.output_message = jpegMessage;
    je.mgr.emit_message = jpegEmit;
    std::vector<unsigned char> buf, row;
    if (setjmp(je.jump)) {
        jpeg_destroy_decompress(&cinfo);
        err = std::string("damaged JPEG file ") + path + ": " + je.text;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f.get());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    unsigned jw = cinfo.output_width, jh = cinfo.output_height;
    if ((unsigned long long)jw * jh > kMaxPixels || cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        err = "unsupported JPEG layout in " + path;
        return false;
    }
    // The picture grows as its rows come: a file that ends early stops the read with only the
    // rows it held allocated.
    row.resize((size_t)jw * 3);
    while (cinfo.output_scanline < jh) {
        unsigned y = cinfo.output_scanline;
        JSAMPROW r = row.data();
        if (jpeg_read_scanlines(&cinfo, &r, 1) != 1 || je.truncated) break;
        buf.resize((size_t)(y + 1) * jw * 4, 0xFF);
        unsigned char* out = buf.data() + (size_t)y * jw * 4;
        for (unsigned x = 0; x < jw; ++x) {
            out[x * 4 + 0] = row[x * 3 + 0];
            out[x * 4 + 1] = row[x * 3 + 1];
            out[x * 4 + 2] = row[x * 3 + 2];
        }
    }
    if (cinfo.output_scanline < jh || je.truncated) {
        jpeg_destroy_decompress(&cinfo);
        err = "damaged JPEG file " + path + ": the file ends before the picture does";
        return false;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (je.truncated) {
        err = "damaged JPEG file " + path + ": the file ends before the picture does";
        return false;
    }
    rgba.swap(buf);
    w = jw;
    h = jh;
    return true;
}

bool writeJpeg(const std::string& path, const unsigned char* rgba, unsigned w, unsigned h, int quality,
               std::string& err) {
    if (!rgba || !w || !h) { err = "empty image"; return false; }
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) { err = "cannot open " + path + " for writing"; return false; }
    jpeg_compress_struct cinfo;
    JpegError je;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&je.mgr);
    je.mgr.error_exit = jpegExit;
    je.mgr.output_message = jpegMessage;
    std::vector<unsigned char> row((size_t)w * 3);
    if (setjmp(je.jump)) {
        jpeg_destroy_compress(&cinfo);
        err = std::string("cannot write JPEG ") + path + ": " + je.text;
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f.get());
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < h) {
        const unsigned char* in = rgba + (size_t)cinfo.next_scanline * w * 4;
        for (unsigned x = 0; x < w; ++x) {
            row[x * 3 + 0] = in[x * 4 + 0];
            row[x * 3 + 1] = in[x * 4 + 1];
            row[x * 3 + 2] = in[x * 4 + 2];
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::fflush(f.get()) != 0) { err = "cannot write " + path; return false; }
    return true;
}

}  // namespace reze
