// Captions set at every screen size of the layout tables: the lines each
// text wraps into, the box its letters cover and the height of its image
// are those of the drawing tobik had before its current text engine, taken
// from it case by case. Only the grey levels of the letters' edge pixels may
// differ from it (by a level of blending); a change of font metrics,
// kerning or wrapping shows here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_fixture.h"
#include "platform/random.h"

namespace tobik::test {
namespace {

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
        {300, 200, 0, "tobik", {"tobik"}, {120, 8, 59, 16}, 30},
        {300,
         200,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {14, 8, 272, 21},
         30},
        {300,
         200,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte", "rangano ekushe februari...'"},
         {3, 8, 294, 51},
         60},
        {300, 200, 0, "Independence day", {"Independence day"}, {49, 8, 202, 21}, 30},
        {300, 200, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {83, 8, 133, 21}, 30},
        {300, 200, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {54, 9, 192, 15}, 30},
        {300, 200, 0, "MAY DAY", {"MAY DAY"}, {102, 9, 96, 15}, 30},
        {300, 200, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {40, 8, 220, 21}, 30},
        {300, 200, 0, "make a wish..", {"make a wish.."}, {76, 8, 148, 16}, 30},
        {300, 200, 0, "Lets party!", {"Lets party!"}, {92, 9, 116, 20}, 30},
        {300, 200, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {48, 8, 201, 16}, 30},
        {300, 200, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 3, 68, 5}, 10},
        {300, 200, 1, "Robot", {"Robot"}, {0, 3, 19, 5}, 10},
        {300, 200, 1, "Wizard", {"Wizard"}, {0, 3, 22, 5}, 10},
        {480, 300, 0, "tobik", {"tobik"}, {195, 11, 90, 26}, 47},
        {480,
         300,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {32, 11, 416, 34},
         47},
        {480,
         300,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano", "ekushe februari...'"},
         {9, 11, 463, 73},
         94},
        {480, 300, 0, "Independence day", {"Independence day"}, {84, 11, 313, 34}, 47},
        {480, 300, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {140, 11, 200, 34}, 47},
        {480, 300, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {95, 13, 293, 24}, 47},
        {480, 300, 0, "MAY DAY", {"MAY DAY"}, {168, 13, 147, 24}, 47},
        {480, 300, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {70, 11, 340, 34}, 47},
        {480, 300, 0, "make a wish..", {"make a wish.."}, {126, 11, 228, 26}, 47},
        {480, 300, 0, "Lets party!", {"Lets party!"}, {152, 13, 177, 32}, 47},
        {480, 300, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {86, 11, 304, 26}, 47},
        {480, 300, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 4, 109, 8}, 15},
        {480, 300, 1, "Robot", {"Robot"}, {1, 4, 31, 8}, 15},
        {480, 300, 1, "Wizard", {"Wizard"}, {0, 4, 34, 8}, 15},
        {665, 373, 0, "tobik", {"tobik"}, {277, 14, 110, 31}, 58},
        {665,
         373,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {76, 14, 513, 41},
         58},
        {665,
         373,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano", "ekushe februari...'"},
         {46, 14, 573, 89},
         116},
        {665, 373, 0, "Independence day", {"Independence day"}, {138, 14, 389, 41}, 58},
        {665, 373, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {207, 14, 250, 41}, 58},
        {665, 373, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {152, 15, 364, 30}, 58},
        {665, 373, 0, "MAY DAY", {"MAY DAY"}, {242, 15, 184, 30}, 58},
        {665, 373, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {122, 14, 421, 41}, 58},
        {665, 373, 0, "make a wish..", {"make a wish.."}, {192, 14, 281, 31}, 58},
        {665, 373, 0, "Lets party!", {"Lets party!"}, {223, 15, 219, 40}, 58},
        {665, 373, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {140, 14, 378, 31}, 58},
        {665, 373, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 5, 142, 10}, 20},
        {665, 373, 1, "Robot", {"Robot"}, {1, 4, 38, 11}, 20},
        {665, 373, 1, "Wizard", {"Wizard"}, {0, 4, 45, 11}, 20},
        {772, 571, 0, "tobik", {"tobik"}, {302, 20, 168, 50}, 88},
        {772,
         571,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth", "day"},
         {61, 20, 647, 153},
         176},
        {772,
         571,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte", "rangano ekushe", "februari...'"},
         {92, 20, 590, 226},
         264},
        {772, 571, 0, "Independence day", {"Independence day"}, {91, 20, 591, 65}, 88},
        {772, 571, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {196, 20, 381, 65}, 88},
        {772, 571, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {111, 23, 555, 46}, 88},
        {772, 571, 0, "MAY DAY", {"MAY DAY"}, {249, 23, 278, 46}, 88},
        {772, 571, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {65, 20, 642, 65}, 88},
        {772, 571, 0, "make a wish..", {"make a wish.."}, {171, 20, 431, 50}, 88},
        {772, 571, 0, "Lets party!", {"Lets party!"}, {220, 23, 334, 62}, 88},
        {772, 571, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {93, 20, 576, 50}, 88},
        {772, 571, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 7, 207, 16}, 29},
        {772, 571, 1, "Robot", {"Robot"}, {2, 7, 58, 16}, 29},
        {772, 571, 1, "Wizard", {"Wizard"}, {0, 7, 67, 16}, 29},
        {800, 600, 0, "tobik", {"tobik"}, {316, 20, 168, 50}, 88},
        {800,
         600,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {8, 20, 785, 65},
         88},
        {800,
         600,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte", "rangano ekushe", "februari...'"},
         {106, 20, 590, 226},
         264},
        {800, 600, 0, "Independence day", {"Independence day"}, {105, 20, 591, 65}, 88},
        {800, 600, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {210, 20, 381, 65}, 88},
        {800, 600, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {125, 23, 555, 46}, 88},
        {800, 600, 0, "MAY DAY", {"MAY DAY"}, {263, 23, 278, 46}, 88},
        {800, 600, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {79, 20, 642, 65}, 88},
        {800, 600, 0, "make a wish..", {"make a wish.."}, {185, 20, 431, 50}, 88},
        {800, 600, 0, "Lets party!", {"Lets party!"}, {234, 23, 334, 62}, 88},
        {800, 600, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {107, 20, 576, 50}, 88},
        {800, 600, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 7, 207, 16}, 29},
        {800, 600, 1, "Robot", {"Robot"}, {2, 7, 58, 16}, 29},
        {800, 600, 1, "Wizard", {"Wizard"}, {0, 7, 67, 16}, 29},
        {1024, 768, 0, "tobik", {"tobik"}, {428, 20, 168, 50}, 88},
        {1024,
         768,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {120, 20, 785, 65},
         88},
        {1024,
         768,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano", "ekushe februari...'"},
         {74, 20, 876, 138},
         176},
        {1024, 768, 0, "Independence day", {"Independence day"}, {217, 20, 591, 65}, 88},
        {1024, 768, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {322, 20, 381, 65}, 88},
        {1024, 768, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {237, 23, 555, 46}, 88},
        {1024, 768, 0, "MAY DAY", {"MAY DAY"}, {375, 23, 278, 46}, 88},
        {1024, 768, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {191, 20, 642, 65}, 88},
        {1024, 768, 0, "make a wish..", {"make a wish.."}, {297, 20, 431, 50}, 88},
        {1024, 768, 0, "Lets party!", {"Lets party!"}, {346, 23, 334, 62}, 88},
        {1024, 768, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {219, 20, 576, 50}, 88},
        {1024, 768, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 7, 207, 16}, 29},
        {1024, 768, 1, "Robot", {"Robot"}, {2, 7, 58, 16}, 29},
        {1024, 768, 1, "Wizard", {"Wizard"}, {0, 7, 67, 16}, 29},
        {1280, 720, 0, "tobik", {"tobik"}, {556, 20, 168, 50}, 88},
        {1280,
         720,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {248, 20, 785, 65},
         88},
        {1280,
         720,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano ekushe", "februari...'"},
         {78, 20, 1126, 138},
         176},
        {1280, 720, 0, "Independence day", {"Independence day"}, {345, 20, 591, 65}, 88},
        {1280, 720, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {450, 20, 381, 65}, 88},
        {1280, 720, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {365, 23, 555, 46}, 88},
        {1280, 720, 0, "MAY DAY", {"MAY DAY"}, {503, 23, 278, 46}, 88},
        {1280, 720, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {319, 20, 642, 65}, 88},
        {1280, 720, 0, "make a wish..", {"make a wish.."}, {425, 20, 431, 50}, 88},
        {1280, 720, 0, "Lets party!", {"Lets party!"}, {474, 23, 334, 62}, 88},
        {1280, 720, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {347, 20, 576, 50}, 88},
        {1280, 720, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 7, 207, 16}, 29},
        {1280, 720, 1, "Robot", {"Robot"}, {2, 7, 58, 16}, 29},
        {1280, 720, 1, "Wizard", {"Wizard"}, {0, 7, 67, 16}, 29},
        {1280, 1024, 0, "tobik", {"tobik"}, {556, 20, 168, 50}, 88},
        {1280,
         1024,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {248, 20, 785, 65},
         88},
        {1280,
         1024,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano ekushe", "februari...'"},
         {78, 20, 1126, 138},
         176},
        {1280, 1024, 0, "Independence day", {"Independence day"}, {345, 20, 591, 65}, 88},
        {1280, 1024, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {450, 20, 381, 65}, 88},
        {1280, 1024, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {365, 23, 555, 46}, 88},
        {1280, 1024, 0, "MAY DAY", {"MAY DAY"}, {503, 23, 278, 46}, 88},
        {1280, 1024, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {319, 20, 642, 65}, 88},
        {1280, 1024, 0, "make a wish..", {"make a wish.."}, {425, 20, 431, 50}, 88},
        {1280, 1024, 0, "Lets party!", {"Lets party!"}, {474, 23, 334, 62}, 88},
        {1280, 1024, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {347, 20, 576, 50}, 88},
        {1280, 1024, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 7, 207, 16}, 29},
        {1280, 1024, 1, "Robot", {"Robot"}, {2, 7, 58, 16}, 29},
        {1280, 1024, 1, "Wizard", {"Wizard"}, {0, 7, 67, 16}, 29},
        {1920, 1080, 0, "tobik", {"tobik"}, {876, 20, 168, 50}, 88},
        {1920,
         1080,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {568, 20, 785, 65},
         88},
        {1920,
         1080,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano ekushe februari...'"},
         {222, 20, 1475, 65},
         88},
        {1920, 1080, 0, "Independence day", {"Independence day"}, {665, 20, 591, 65}, 88},
        {1920, 1080, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {770, 20, 381, 65}, 88},
        {1920, 1080, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {685, 23, 555, 46}, 88},
        {1920, 1080, 0, "MAY DAY", {"MAY DAY"}, {823, 23, 278, 46}, 88},
        {1920, 1080, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {639, 20, 642, 65}, 88},
        {1920, 1080, 0, "make a wish..", {"make a wish.."}, {745, 20, 431, 50}, 88},
        {1920, 1080, 0, "Lets party!", {"Lets party!"}, {794, 23, 334, 62}, 88},
        {1920, 1080, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {667, 20, 576, 50}, 88},
        {1920, 1080, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 7, 207, 16}, 29},
        {1920, 1080, 1, "Robot", {"Robot"}, {2, 7, 58, 16}, 29},
        {1920, 1080, 1, "Wizard", {"Wizard"}, {0, 7, 67, 16}, 29},
        {3840, 2160, 0, "tobik", {"tobik"}, {1836, 20, 168, 50}, 88},
        {3840,
         2160,
         0,
         "Today is tobiks birth day",
         {"Today is tobiks birth day"},
         {1528, 20, 785, 65},
         88},
        {3840,
         2160,
         0,
         "'amar vhaier rokte rangano ekushe februari...'",
         {"'amar vhaier rokte rangano ekushe februari...'"},
         {1182, 20, 1475, 65},
         88},
        {3840, 2160, 0, "Independence day", {"Independence day"}, {1625, 20, 591, 65}, 88},
        {3840, 2160, 0, "Bijoy dibosh", {"Bijoy dibosh"}, {1730, 20, 381, 65}, 88},
        {3840, 2160, 0, "HAPPY NEW YEAR", {"HAPPY NEW YEAR"}, {1645, 23, 555, 46}, 88},
        {3840, 2160, 0, "MAY DAY", {"MAY DAY"}, {1783, 23, 278, 46}, 88},
        {3840, 2160, 0, "Made in Bangladesh", {"Made in Bangladesh"}, {1599, 20, 642, 65}, 88},
        {3840, 2160, 0, "make a wish..", {"make a wish.."}, {1705, 20, 431, 50}, 88},
        {3840, 2160, 0, "Lets party!", {"Lets party!"}, {1754, 23, 334, 62}, 88},
        {3840, 2160, 0, "tobik version 1.0.1", {"tobik version 1.0.1"}, {1627, 20, 576, 50}, 88},
        {3840, 2160, 1, "TO save YOUR screen", {"TO save YOUR screen"}, {0, 7, 207, 16}, 29},
        {3840, 2160, 1, "Robot", {"Robot"}, {2, 7, 58, 16}, 29},
        {3840, 2160, 1, "Wizard", {"Wizard"}, {0, 7, 67, 16}, 29},
    };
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
