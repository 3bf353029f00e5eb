#include "window/form1.h"

namespace tobik {

using platform::Align;
using platform::Font;
using platform::Pointer;

namespace {

void place(platform::Control& c, float left, float top, float width, float height, bool visible) {
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.visible = visible;
}

} // namespace

Form1::Form1(platform::Platform& platform, const std::array<platform::PictureHandle, 3>& pictures)
    : m_platform(platform) {
    window.title = "SCRNSAVE:tobik";
    window.left = 0;
    window.top = 0;
    window.width = 11580;
    window.height = 8565;
    window.backgroundSysColor = 6;
    window.pointer = Pointer::Image;
    window.icon = platform::Icon::WindowIcon;

    Timer1.enabled = true;
    Timer1.intervalMs = 1;

    place(Label2, 120, 3720, 5415, 3735, false);
    Label2.text = "tobik";
    Label2.color = {255, 0, 0};
    Label2.font = Font{"Arial", 48, 700};
    Label2.align = Align::Center;

    place(Img[2], 5640, 2520, 1245, 1935, false);
    place(Img[1], 5520, 360, 1245, 1995, false);
    place(Img[0], 4320, 360, 1140, 1920, false);
    for (std::size_t i = 0; i < Img.size(); ++i) {
        Img[i].picture = pictures[i];
    }

    place(Label1, 0, 8040, 3615, 495, true);
    Label1.text = "TO save YOUR screen";
    Label1.color = {0, 0, 128};
    Label1.font = Font{"News Gothic MT", 15.75f, 400};
    Label1.align = Align::Left;

    place(Image1, 2400, 2040, 1245, 1935, true);

    place(backPic, 5160, 4080, 1455, 1695, true);
    backPic.pointer = Pointer::Default;

    window.stack = {&Label2, &Img[2], &Img[1], &Img[0], &Label1, &Image1, &backPic};
    window.timer = &Timer1;

    window.onLoad = [this] { Form_Load(); };
    window.onScreenChanged = [this] { fitScreen(); };
    window.onKeyPress = [this](std::int16_t c) { Form_KeyPress(c); };
    window.onMouseMove = [this](const platform::MouseArgs& a) {
        Form_MouseMove(a.button, a.shift, a.x, a.y);
    };
    backPic.onMouseMove = [this](const platform::MouseArgs& a) {
        backPic_MouseMove(a.button, a.shift, a.x, a.y);
    };
    Timer1.onTick = [this] { Timer1_Timer(); };

    m_platform.attach(window);
}

void Form1::Form_Load() {
    Image1.picture = Img[0].picture;
    fitScreen();
    dayComment();
}

void Form1::fitScreen() {
    window.height = m_platform.screenHeight();
    window.width = m_platform.screenWidth();
    Label2.width = m_platform.screenWidth();
    Label2.height = m_platform.screenHeight() / 2;
    Label2.top = m_platform.screenHeight() / 2;
}

void Form1::Form_KeyPress(std::int16_t) {
    m_platform.end();
}

void Form1::Form_MouseMove(std::int16_t, std::int16_t, float, float) {
    // Moves that find the count at 0, 1 or 2 are only counted; the fourth ends the program.
    if (formMoveCount < 3) {
        formMoveCount = static_cast<std::int16_t>(formMoveCount + 1);
        return;
    }
    m_platform.end();
}

// Keeps its own count, so up to six moves, three here and three on the form, can pass without
// ending the program.
void Form1::backPic_MouseMove(std::int16_t, std::int16_t, float, float) {
    if (picMoveCount < 3) {
        picMoveCount = static_cast<std::int16_t>(picMoveCount + 1);
        return;
    }
    m_platform.end();
}

} // namespace tobik
