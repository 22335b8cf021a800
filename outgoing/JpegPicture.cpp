/*
 * Decodes a JPEG byte array into an RGB888 QImage through libjpeg, reading from memory. libjpeg's
 * fatal errors are turned into a longjmp back to DecodeJpeg, which frees what it holds and reports
 * the library's message. Sizes above MaxSide per side, unexpected component counts and any warning
 * during decoding all give a null image with a short error text.
 */
#include "outgoing/JpegPicture.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace veltrin {

namespace {

// The picture is a small decoration: anything bigger is refused rather than allocated.
constexpr JDIMENSION MaxSide = 4096;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's default handler ends the process; this one formats the message into the manager and
// jumps back to the setjmp in DecodeJpeg.
void ErrorExit(j_common_ptr info) {
    auto *err = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are not printed, but libjpeg still counts them in num_warnings, which DecodeJpeg
// checks.
void NoOutput(j_common_ptr) {}

} // namespace

QImage DecodeJpeg(const QByteArray &data, QString *error) {
    if (data.isEmpty()) {
        if (error) *error = QStringLiteral("no data");
        return {};
    }
    jpeg_decompress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = NoOutput;
    // Nothing with a destructor lives between setjmp and a longjmp back to it.
    QImage *volatile image = nullptr;
    // setjmp returns nonzero only when ErrorExit jumps back here.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        delete image;
        if (error) *error = QString::fromLatin1(err.message);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // Checked before any pixel memory is taken: the largest accepted picture is 4096 × 4096 × 3 =
    // 50,331,648 bytes.
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > MaxSide ||
        info.image_height > MaxSide) {
        jpeg_destroy_decompress(&info);
        if (error) *error = QStringLiteral("picture too large");
        return {};
    }
    // Asking for RGB output gives three components per pixel, the byte layout of Format_RGB888.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image = new QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    // A null image means the allocation failed.
    if (image->isNull() || info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        delete image;
        if (error) *error = QStringLiteral("unsupported picture");
        return {};
    }
    while (info.output_scanline < info.output_height) {
        // libjpeg writes each decoded row straight into the image's scan line.
        JSAMPROW row = image->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // libjpeg fills a truncated or damaged picture with grey and only warns: refuse it.
    const long warnings = err.pub.num_warnings;
    jpeg_destroy_decompress(&info);
    if (warnings > 0) {
        delete image;
        if (error) *error = QStringLiteral("damaged picture");
        return {};
    }
    QImage out = *image;
    delete image;
    return out;
}

} // namespace veltrin
