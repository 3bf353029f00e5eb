/* Build-time decoder of a built-in picture: writes a C++ source whose
 * function tobik::assets::FUNCTION() returns the JPEG's size and pixels (see
 * assets/pixels.h), so that the Linux program needs no JPEG decoder.
 *
 *   jpeg_pixels INPUT.jpg OUTPUT.cpp FUNCTION
 *
 * The pixels are libjpeg's with its default options, decoded into 8-bit
 * B, G, R, X (x8r8g8b8, as the renderer draws), of which R, G, B are kept. A
 * fault (a damaged JPEG too) is one line on stderr and exit status 1, with
 * no output written. */
#include <errno.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

static const char* tool = "jpeg_pixels";

struct failure {
    struct jpeg_error_mgr manager;
    jmp_buf jump;
    char warning[JMSG_LENGTH_MAX]; /* the first one */
};

static void failed(j_common_ptr info) {
    longjmp(((struct failure*)info->err)->jump, 1);
}

/* libjpeg passes on only the first warning. */
static void warned(j_common_ptr info) {
    struct failure* failure = (struct failure*)info->err;
    failure->manager.format_message(info, failure->warning);
}

static unsigned char* readFile(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        return NULL;
    }
    size_t capacity = 1 << 16, used = 0;
    unsigned char* bytes = malloc(capacity);
    while (bytes) {
        used += fread(bytes + used, 1, capacity - used, f);
        if (used < capacity) {
            break;
        }
        capacity *= 2;
        unsigned char* more = realloc(bytes, capacity);
        if (!more) {
            free(bytes);
        }
        bytes = more;
    }
    if (bytes && ferror(f)) {
        free(bytes);
        bytes = NULL;
    }
    fclose(f);
    *size = used;
    return bytes;
}

/* The picture as R, G, B bytes, top row first; NULL with `message` set on a
 * fault. Only plain data lives across the jump. */
static unsigned char* decode(const unsigned char* jpeg, size_t size, unsigned* width,
                             unsigned* height, char* message) {
    struct jpeg_decompress_struct info;
    struct failure failure = {0};
    unsigned char* volatile rgb = NULL;
    unsigned char* volatile row = NULL;
    memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = failed;
    failure.manager.output_message = warned;
    if (setjmp(failure.jump)) {
        failure.manager.format_message((j_common_ptr)&info, message);
        jpeg_destroy_decompress(&info);
        free(rgb);
        free(row);
        return NULL;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg, (unsigned long)size);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    const size_t w = info.output_width, h = info.output_height;
    if (info.output_components != 4 || w == 0 || h == 0) {
        strcpy(message, "not a picture of 8-bit colour pixels");
        jpeg_destroy_decompress(&info);
        return NULL;
    }
    rgb = malloc(w * h * 3);
    row = malloc(w * 4);
    if (!rgb || !row) {
        strcpy(message, "out of memory");
        jpeg_destroy_decompress(&info);
        free(rgb);
        free(row);
        return NULL;
    }
    while (info.output_scanline < h) {
        unsigned char* out = rgb + (size_t)info.output_scanline * w * 3;
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        for (size_t x = 0; x < w; ++x) {
            out[3 * x] = row[4 * x + 2];
            out[3 * x + 1] = row[4 * x + 1];
            out[3 * x + 2] = row[4 * x];
        }
    }
    jpeg_finish_decompress(&info);
    /* Damaged data that libjpeg decodes past with a warning is a fault here. */
    if (failure.manager.num_warnings > 0) {
        strcpy(message, failure.warning);
        jpeg_destroy_decompress(&info);
        free(rgb);
        free(row);
        return NULL;
    }
    jpeg_destroy_decompress(&info);
    free(row);
    *width = (unsigned)w;
    *height = (unsigned)h;
    return rgb;
}

static int writeSource(FILE* out, const char* name, const char* function, unsigned width,
                       unsigned height, const unsigned char* rgb) {
    fprintf(out,
            "// Generated from %s at build time by assets/tools/jpeg_pixels.c; edit the art, "
            "not this file.\n"
            "#include \"assets/pixels.h\"\n\n"
            "namespace {\n"
            "constexpr std::uint32_t xrgb[] = {",
            name);
    const size_t count = (size_t)width * height;
    for (size_t i = 0; i < count; ++i) {
        /* Six pixels a line, each 0xffRRGGBB: the unused byte as libjpeg
           writes it. */
        const unsigned char* p = rgb + 3 * i;
        fprintf(out, "%s0xff%02x%02x%02xu,", i % 6 == 0 ? "\n    " : "", p[0], p[1], p[2]);
    }
    fprintf(out,
            "\n};\n"
            "} // namespace\n\n"
            "tobik::assets::Pixels tobik::assets::%s() { return {%u, %u, xrgb}; }\n",
            function, width, height);
    return ferror(out) ? -1 : 0;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s INPUT.jpg OUTPUT.cpp FUNCTION\n", tool);
        return 1;
    }
    const char *input = argv[1], *output = argv[2], *function = argv[3];
    size_t size = 0;
    unsigned char* jpeg = readFile(input, &size);
    if (!jpeg) {
        fprintf(stderr, "%s: %s: %s\n", tool, input, strerror(errno));
        return 1;
    }
    char message[JMSG_LENGTH_MAX] = "";
    unsigned width = 0, height = 0;
    unsigned char* rgb = decode(jpeg, size, &width, &height, message);
    free(jpeg);
    if (!rgb) {
        fprintf(stderr, "%s: %s: %s\n", tool, input, message);
        return 1;
    }
    const char* name = strrchr(input, '/') ? strrchr(input, '/') + 1 : input;
    FILE* out = fopen(output, "w");
    int written = out ? writeSource(out, name, function, width, height, rgb) : -1;
    if (out && fclose(out) != 0) {
        written = -1;
    }
    free(rgb);
    if (written != 0) {
        fprintf(stderr, "%s: %s: %s\n", tool, output, strerror(errno));
        remove(output);
        return 1;
    }
    return 0;
}
