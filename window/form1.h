// The one window of the program, its eight controls and all of its state.
// Handlers are defined beside the subsystem they belong to: the walk in
// walk/, the captions in captions/, the rest in window/.
#pragma once

#include <array>
#include <cstdint>

#include "platform/controls.h"
#include "platform/platform.h"
#include "window/slots.h"

namespace tobik {

class Form1 {
  public:
    // `pictures` are the title character, the robot and the wizard, held by
    // Img(0), Img(1) and Img(2).
    Form1(platform::Platform& platform, const std::array<platform::PictureHandle, 3>& pictures);
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // Controls, in design order (also the stacking order from the top down).
    platform::Timer Timer1;
    platform::Caption Label2{"Label2"};
    std::array<platform::PictureControl, 3> Img{platform::PictureControl{"Img(0)"},
                                                platform::PictureControl{"Img(1)"},
                                                platform::PictureControl{"Img(2)"}};
    platform::Caption Label1{"Label1"};
    platform::PictureControl Image1{"Image1"};
    platform::PictureControl backPic{"backPic"};
    platform::Window window;

    // State fields, in order.
    std::int16_t picMoveCount = 0;
    NumberSlot walkX;
    NumberSlot walkY;
    std::int16_t lapCount = 0;
    FlagSlot movingRight;
    std::int16_t movingDown = 0; // 0 false, -1 true
    std::int16_t formMoveCount = 0;

    // Handlers.
    void Form_Load();
    void Form_KeyPress(std::int16_t keyAscii);
    void Form_MouseMove(std::int16_t button, std::int16_t shift, float x, float y);
    void backPic_MouseMove(std::int16_t button, std::int16_t shift, float x, float y);
    void Timer1_Timer();

    // Own procedures.
    void dayComment();
    void comment();

  private:
    void characterChange(int k, const char* name);
    // The window and Label2 sized to the screen, as at load.
    void fitScreen();

    platform::Platform& m_platform;
};

} // namespace tobik
