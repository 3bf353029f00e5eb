// Captions set at every screen size of the layout tables: the lines each
// text wraps into, the box its letters cover and the height of its image
// are those of the drawing tobik had before its current text engine, taken
// from it case by case with the package's fonts. Only the grey levels of the letters' edge pixels
// may differ from it (by a level of blending); a change of font metrics, kerning or wrapping shows
// here.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "platform/random.h"
#include "platform/raster/caption_text.h"

namespace tobik::test {
namespace {

// fontconfig with the package's fonts only (Liberation 2 and DejaVu): where
// several faces of a family are installed, which one it picks depends on the
// order of its caches.
class PackageFonts {
  public:
    PackageFonts() {
        char dir[] = "/tmp/tobik-fonts-XXXXXX";
        if (mkdtemp(dir)) {
            m_dir = dir;
            std::ofstream(m_dir + "/fonts.conf")
                << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
                   "\"urn:fontconfig:fonts.dtd\">\n"
                   "<fontconfig><dir>/usr/share/fonts/truetype/liberation2</dir>"
                   "<dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>"
                << m_dir
                << "</cachedir><include ignore_missing=\"yes\">/etc/fonts/conf.d</include>"
                   "</fontconfig>\n";
        }
        platform::Fonts().doneMatching(); // read again with the new file
        setenv("FONTCONFIG_FILE", (m_dir + "/fonts.conf").c_str(), 1);
    }
    ~PackageFonts() {
        platform::Fonts().doneMatching();
        unsetenv("FONTCONFIG_FILE");
        std::filesystem::remove_all(m_dir);
    }
    PackageFonts(const PackageFonts&) = delete;
    PackageFonts& operator=(const PackageFonts&) = delete;

  private:
    std::string m_dir;
};

struct Case {
    int w, h;
    int label; // 0: Label2, the large caption; 1: Label1, the small one
    const char* text;
    std::vector<std::string> lines;
    platform::PixelRect ink;
    int imageHeight;
};

TEST(CaptionLayout, LinesAndInkAsBeforeAtEverySize) {
    const Case cases[] = {
        {300, 200, 0, "tobik", {"tobik"}, {124, 4, 52, 16}, 26},
        {300,
         200,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {24, 4, 252, 21},
         26},
        {300,
         200,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano", "ekushe februari...'"},
         {12, 4, 277, 42},
         52},
        {300, 200, 0, "Independence day", {"Independence day"}, {57, 4, 187, 21}, 26},
        {300, 200, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {86, 4, 128, 21}, 26},
        {300, 200, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {50, 5, 201, 15}, 26},
        {300, 200, 0, "MAY DAY", {"MAY DAY"}, {102, 5, 96, 15}, 26},
        {300, 200, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {47, 4, 207, 21}, 26},
        {300, 200, 0, "make a wish..", {"make a wish.."}, {81, 4, 138, 16}, 26},
        {300, 200, 0, "Lets party!", {"Lets party!"}, {96, 5, 108, 20}, 26},
        {300, 200, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {56, 4, 188, 16}, 26},
        {300, 200, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 2, 76, 5}, 9},
        {300, 200, 1, "Robot", {"Robot"}, {0, 1, 20, 6}, 9},
        {300, 200, 1, "Wizard", {"Wizard"}, {0, 1, 24, 6}, 9},
        {480, 300, 0, "tobik", {"tobik"}, {199, 6, 81, 25}, 40},
        {480,
         300,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {42, 6, 396, 32},
         40},
        {480,
         300,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano", "ekushe februari...'"},
         {24, 6, 432, 65},
         80},
        {480, 300, 0, "Independence day", {"Independence day"}, {93, 6, 296, 32}, 40},
        {480, 300, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {140, 6, 200, 32}, 40},
        {480, 300, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {86, 8, 308, 23}, 40},
        {480, 300, 0, "MAY DAY", {"MAY DAY"}, {166, 8, 149, 23}, 40},
        {480, 300, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {77, 6, 325, 32}, 40},
        {480, 300, 0, "make a wish..", {"make a wish.."}, {133, 6, 214, 25}, 40},
        {480, 300, 0, "Lets party!", {"Lets party!"}, {155, 8, 169, 30}, 40},
        {480, 300, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {92, 6, 294, 25}, 40},
        {480, 300, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 3, 126, 8}, 13},
        {480, 300, 1, "Robot", {"Robot"}, {1, 2, 33, 9}, 13},
        {480, 300, 1, "Wizard", {"Wizard"}, {0, 2, 38, 9}, 13},
        {665, 373, 0, "tobik", {"tobik"}, {281, 9, 102, 30}, 49},
        {665,
         373,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {85, 9, 494, 39},
         49},
        {665,
         373,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano", "ekushe februari...'"},
         {66, 9, 532, 79},
         98},
        {665, 373, 0, "Independence day", {"Independence day"}, {150, 9, 366, 39}, 49},
        {665, 373, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {207, 9, 250, 39}, 49},
        {665, 373, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {144, 10, 378, 29}, 49},
        {665, 373, 0, "MAY DAY", {"MAY DAY"}, {242, 10, 182, 29}, 49},
        {665, 373, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {131, 9, 403, 39}, 49},
        {665, 373, 0, "make a wish..", {"make a wish.."}, {199, 9, 266, 30}, 49},
        {665, 373, 0, "Lets party!", {"Lets party!"}, {227, 10, 208, 38}, 49},
        {665, 373, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {149, 9, 367, 30}, 49},
        {665, 373, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 3, 153, 10}, 17},
        {665, 373, 1, "Robot", {"Robot"}, {1, 2, 42, 11}, 17},
        {665, 373, 1, "Wizard", {"Wizard"}, {0, 2, 48, 11}, 17},
        {772, 571, 0, "tobik", {"tobik"}, {309, 12, 153, 47}, 74},
        {772,
         571,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {10, 12, 752, 59},
         74},
        {772,
         571,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte", "rangano ekushe", "februari...'"},
         {113, 12, 547, 195},
         222},
        {772, 571, 0, "Independence day", {"Independence day"}, {109, 12, 557, 59}, 74},
        {772, 571, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {197, 12, 378, 59}, 74},
        {772, 571, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {99, 13, 576, 45}, 74},
        {772, 571, 0, "MAY DAY", {"MAY DAY"}, {249, 13, 277, 45}, 74},
        {772, 571, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {79, 12, 614, 59}, 74},
        {772, 571, 0, "make a wish..", {"make a wish.."}, {182, 12, 408, 47}, 74},
        {772, 571, 0, "Lets party!", {"Lets party!"}, {226, 14, 319, 57}, 74},
        {772, 571, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {105, 12, 560, 47}, 74},
        {772, 571, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 5, 231, 15}, 25},
        {772, 571, 1, "Robot", {"Robot"}, {2, 4, 60, 16}, 25},
        {772, 571, 1, "Wizard", {"Wizard"}, {0, 4, 72, 16}, 25},
        {800, 600, 0, "tobik", {"tobik"}, {323, 12, 153, 47}, 74},
        {800,
         600,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {24, 12, 752, 59},
         74},
        {800,
         600,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte", "rangano ekushe", "februari...'"},
         {127, 12, 547, 195},
         222},
        {800, 600, 0, "Independence day", {"Independence day"}, {123, 12, 557, 59}, 74},
        {800, 600, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {211, 12, 378, 59}, 74},
        {800, 600, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {113, 13, 576, 45}, 74},
        {800, 600, 0, "MAY DAY", {"MAY DAY"}, {263, 13, 277, 45}, 74},
        {800, 600, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {93, 12, 614, 59}, 74},
        {800, 600, 0, "make a wish..", {"make a wish.."}, {196, 12, 408, 47}, 74},
        {800, 600, 0, "Lets party!", {"Lets party!"}, {240, 14, 319, 57}, 74},
        {800, 600, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {119, 12, 560, 47}, 74},
        {800, 600, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 5, 231, 15}, 25},
        {800, 600, 1, "Robot", {"Robot"}, {2, 4, 60, 16}, 25},
        {800, 600, 1, "Wizard", {"Wizard"}, {0, 4, 72, 16}, 25},
        {1024, 768, 0, "tobik", {"tobik"}, {435, 12, 153, 47}, 74},
        {1024,
         768,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {136, 12, 752, 59},
         74},
        {1024,
         768,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano", "ekushe februari...'"},
         {103, 12, 818, 121},
         148},
        {1024, 768, 0, "Independence day", {"Independence day"}, {235, 12, 557, 59}, 74},
        {1024, 768, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {323, 12, 378, 59}, 74},
        {1024, 768, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {225, 13, 576, 45}, 74},
        {1024, 768, 0, "MAY DAY", {"MAY DAY"}, {375, 13, 277, 45}, 74},
        {1024, 768, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {205, 12, 614, 59}, 74},
        {1024, 768, 0, "make a wish..", {"make a wish.."}, {308, 12, 408, 47}, 74},
        {1024, 768, 0, "Lets party!", {"Lets party!"}, {352, 14, 319, 57}, 74},
        {1024, 768, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {231, 12, 560, 47}, 74},
        {1024, 768, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 5, 231, 15}, 25},
        {1024, 768, 1, "Robot", {"Robot"}, {2, 4, 60, 16}, 25},
        {1024, 768, 1, "Wizard", {"Wizard"}, {0, 4, 72, 16}, 25},
        {1280, 720, 0, "tobik", {"tobik"}, {563, 12, 153, 47}, 74},
        {1280,
         720,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {264, 12, 752, 59},
         74},
        {1280,
         720,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano ekushe", "februari...'"},
         {111, 12, 1058, 121},
         148},
        {1280, 720, 0, "Independence day", {"Independence day"}, {363, 12, 557, 59}, 74},
        {1280, 720, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {451, 12, 378, 59}, 74},
        {1280, 720, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {353, 13, 576, 45}, 74},
        {1280, 720, 0, "MAY DAY", {"MAY DAY"}, {503, 13, 277, 45}, 74},
        {1280, 720, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {333, 12, 614, 59}, 74},
        {1280, 720, 0, "make a wish..", {"make a wish.."}, {436, 12, 408, 47}, 74},
        {1280, 720, 0, "Lets party!", {"Lets party!"}, {480, 14, 319, 57}, 74},
        {1280, 720, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {359, 12, 560, 47}, 74},
        {1280, 720, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 5, 231, 15}, 25},
        {1280, 720, 1, "Robot", {"Robot"}, {2, 4, 60, 16}, 25},
        {1280, 720, 1, "Wizard", {"Wizard"}, {0, 4, 72, 16}, 25},
        {1280, 1024, 0, "tobik", {"tobik"}, {563, 12, 153, 47}, 74},
        {1280,
         1024,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {264, 12, 752, 59},
         74},
        {1280,
         1024,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano ekushe", "februari...'"},
         {111, 12, 1058, 121},
         148},
        {1280, 1024, 0, "Independence day", {"Independence day"}, {363, 12, 557, 59}, 74},
        {1280, 1024, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {451, 12, 378, 59}, 74},
        {1280, 1024, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {353, 13, 576, 45}, 74},
        {1280, 1024, 0, "MAY DAY", {"MAY DAY"}, {503, 13, 277, 45}, 74},
        {1280, 1024, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {333, 12, 614, 59}, 74},
        {1280, 1024, 0, "make a wish..", {"make a wish.."}, {436, 12, 408, 47}, 74},
        {1280, 1024, 0, "Lets party!", {"Lets party!"}, {480, 14, 319, 57}, 74},
        {1280, 1024, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {359, 12, 560, 47}, 74},
        {1280, 1024, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 5, 231, 15}, 25},
        {1280, 1024, 1, "Robot", {"Robot"}, {2, 4, 60, 16}, 25},
        {1280, 1024, 1, "Wizard", {"Wizard"}, {0, 4, 72, 16}, 25},
        {1920, 1080, 0, "tobik", {"tobik"}, {883, 12, 153, 47}, 74},
        {1920,
         1080,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {584, 12, 752, 59},
         74},
        {1920,
         1080,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano ekushe februari...'"},
         {268, 12, 1383, 59},
         74},
        {1920, 1080, 0, "Independence day", {"Independence day"}, {683, 12, 557, 59}, 74},
        {1920, 1080, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {771, 12, 378, 59}, 74},
        {1920, 1080, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {673, 13, 576, 45}, 74},
        {1920, 1080, 0, "MAY DAY", {"MAY DAY"}, {823, 13, 277, 45}, 74},
        {1920, 1080, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {653, 12, 614, 59}, 74},
        {1920, 1080, 0, "make a wish..", {"make a wish.."}, {756, 12, 408, 47}, 74},
        {1920, 1080, 0, "Lets party!", {"Lets party!"}, {800, 14, 319, 57}, 74},
        {1920, 1080, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {679, 12, 560, 47}, 74},
        {1920, 1080, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 5, 231, 15}, 25},
        {1920, 1080, 1, "Robot", {"Robot"}, {2, 4, 60, 16}, 25},
        {1920, 1080, 1, "Wizard", {"Wizard"}, {0, 4, 72, 16}, 25},
        {3840, 2160, 0, "tobik", {"tobik"}, {1843, 12, 153, 47}, 74},
        {3840,
         2160,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {1544, 12, 752, 59},
         74},
        {3840,
         2160,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano ekushe februari...'"},
         {1228, 12, 1383, 59},
         74},
        {3840, 2160, 0, "Independence day", {"Independence day"}, {1643, 12, 557, 59}, 74},
        {3840, 2160, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {1731, 12, 378, 59}, 74},
        {3840, 2160, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {1633, 13, 576, 45}, 74},
        {3840, 2160, 0, "MAY DAY", {"MAY DAY"}, {1783, 13, 277, 45}, 74},
        {3840, 2160, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {1613, 12, 614, 59}, 74},
        {3840, 2160, 0, "make a wish..", {"make a wish.."}, {1716, 12, 408, 47}, 74},
        {3840, 2160, 0, "Lets party!", {"Lets party!"}, {1760, 14, 319, 57}, 74},
        {3840, 2160, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {1639, 12, 560, 47}, 74},
        {3840, 2160, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 5, 231, 15}, 25},
        {3840, 2160, 1, "Robot", {"Robot"}, {2, 4, 60, 16}, 25},
        {3840, 2160, 1, "Wizard", {"Wizard"}, {0, 4, 72, 16}, 25},
    };
    const PackageFonts only;
    platform::Fonts fonts;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.text);
        platform::HeadlessBackend backend;
        backend.widthPx = c.w;
        backend.heightPx = c.h;
        backend.scaleToFit = true;
        platform::ClockRandom random;
        platform::Platform platform{backend, random};
        Form1 form(platform, {nullptr, nullptr, nullptr});
        platform.load();
        platform::Caption& caption = c.label == 0 ? form.Label2 : form.Label1;
        caption.text = c.text;
        caption.visible = true;
        const platform::Scale scale = platform.scale();
        const platform::SceneLook scene = platform::lookOf(form.window, scale);
        const platform::ControlLook* look = nullptr;
        for (const platform::ControlLook& l : scene.controls) {
            if (l.kind == platform::Control::Kind::Caption && l.text == c.text) {
                look = &l;
            }
        }
        ASSERT_TRUE(look);
        platform::FontFace* font = fonts.get(look->font, scale.twipsPerPixel);
        ASSERT_TRUE(font);
        EXPECT_EQ(platform::wrapWords(font, c.text, look->rect.w), c.lines);
        const platform::Surface image =
            platform::renderCaptionText(fonts, *look, scale.twipsPerPixel);
        ASSERT_TRUE(image);
        EXPECT_EQ(image.height(), c.imageHeight);
        int x0 = image.width(), y0 = image.height(), x1 = -1, y1 = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.row(y)[x] != 0) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x + 1);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y + 1);
                }
            }
        }
        EXPECT_EQ((platform::PixelRect{x0, y0, x1 - x0, y1 - y0}), c.ink);
    }
}

} // namespace
} // namespace tobik::test
