// The character pictures decoded when the program is built must be the very
// pixels libjpeg gives for the shipped JPEGs, decoded as a program decodes
// them at run time, in every layout a frame is drawn in.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include <jpeglib.h>

#include "assets/assets.h"
#include "assets/pixels.h"
#include "platform/raster/pictures.h"

namespace tobik::test {
namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf failed;
};

// `jpeg` decoded by libjpeg at run time, with its default options, into
// x8r8g8b8; empty on failure.
platform::Surface decodedNow(std::span<const unsigned char> jpeg) {
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = [](j_common_ptr i) {
        std::longjmp(reinterpret_cast<JpegError*>(i->err)->failed, 1);
    };
    error.manager.output_message = [](j_common_ptr) {};
    platform::Surface out;
    if (setjmp(error.failed)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRX; // x8r8g8b8 in memory
    jpeg_start_decompress(&info);
    out = platform::Surface::make(static_cast<int>(info.output_width),
                                  static_cast<int>(info.output_height), PIXMAN_x8r8g8b8);
    while (out && info.output_scanline < info.output_height) {
        JSAMPROW row = out.row(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_destroy_decompress(&info);
    return out;
}

// Where two surfaces of one size and layout first differ, or "" if nowhere.
std::string firstDifference(const platform::Surface& a, const platform::Surface& b) {
    const auto bytes = static_cast<std::size_t>(a.width() * a.bytesPerPixel());
    for (int y = 0; y < a.height(); ++y) {
        for (std::size_t i = 0; i < bytes; ++i) {
            if (a.row(y)[i] != b.row(y)[i]) {
                return "row " + std::to_string(y) + ", byte " + std::to_string(i);
            }
        }
    }
    return "";
}

TEST(BuiltInPictures, AreWhatLibjpegDecodesFromTheShippedJpegs) {
    struct Case {
        const char* what;
        std::span<const unsigned char> jpeg;
        assets::Pixels pixels;
    };
    const Case cases[] = {
        {"title character", assets::titleCharacter(), assets::titleCharacterPixels()},
        {"robot", assets::robot(), assets::robotPixels()},
        {"wizard", assets::wizard(), assets::wizardPixels()}};
    // x8r8g8b8 is compared with libjpeg's own bytes, the unused one too; the
    // others with those converted as a frame's pictures are.
    const platform::PixelFormat formats[] = {PIXMAN_x8r8g8b8, PIXMAN_a8r8g8b8, PIXMAN_x8b8g8r8,
                                             PIXMAN_r8g8b8,   PIXMAN_r5g6b5,   PIXMAN_x1r5g5b5};
    for (const Case& c : cases) {
        const platform::Surface now = decodedNow(c.jpeg);
        ASSERT_TRUE(now) << c.what;
        for (const platform::PixelFormat format : formats) {
            SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(format));
            const platform::PictureHandle picture = platform::makePicture(c.pixels, format);
            ASSERT_TRUE(picture);
            const platform::Surface& built = *platform::nativeSurface(*picture);
            const platform::Surface converted =
                format == PIXMAN_x8r8g8b8 ? platform::Surface{} : platform::converted(now, format);
            const platform::Surface& expected = converted ? converted : now;
            ASSERT_EQ(built.format(), format);
            ASSERT_EQ(built.width(), now.width());
            ASSERT_EQ(built.height(), now.height());
            EXPECT_EQ(picture->widthPx, now.width());
            EXPECT_EQ(picture->heightPx, now.height());
            EXPECT_EQ(firstDifference(built, expected), "");
        }
    }
}

} // namespace
} // namespace tobik::test
