// The control model: what a window and its controls are, independent of any
// window system. Positions and sizes are single-precision twips.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tobik::platform {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Rect {
    float left = 0, top = 0, width = 0, height = 0;
    bool contains(float x, float y) const {
        return x >= left && x < left + width && y >= top && y < top + height;
    }
    bool operator==(const Rect&) const = default;
};

// A decoded picture, shared between every control that shows it. `encoded`
// holds the bytes it came from where the backend decodes them itself (empty
// for pictures decoded when the program was built); `native` is the
// backend's decoded form.
struct Picture {
    int widthPx = 0;
    int heightPx = 0;
    std::span<const unsigned char> encoded;
    std::shared_ptr<void> native;
};
using PictureHandle = std::shared_ptr<const Picture>;

// Which pointer shows over a surface: the program's pointer image, or the
// platform's default (arrow) pointer.
enum class Pointer { Image, Default };

enum class Icon { None, WindowIcon };

enum class Align { Left, Center };

struct Font {
    std::string name;
    float points = 0;
    int weight = 400;
    int charset = 0;
    bool operator==(const Font&) const = default;
};

// How twips meet the screen's pixels. Positions and sizes are twips of
// `twipsPerPixel`; an unstretched picture shows each of its pixels as
// `pictureTwipsPerPixel` twips, the display's own. The two differ only on a
// screen smaller than the window's design, which is drawn at the scale that
// makes the design fit: pictures shrink there with everything else.
struct Scale {
    float twipsPerPixel = 15;
    float pictureTwipsPerPixel = 15;

    Scale() = default;
    // One scale for both: every screen at or above the design size.
    Scale(float tpp) : twipsPerPixel(tpp), pictureTwipsPerPixel(tpp) {} // NOLINT: implicit
    Scale(float tpp, float pictureTpp) : twipsPerPixel(tpp), pictureTwipsPerPixel(pictureTpp) {}
    bool operator==(const Scale&) const = default;
};

// Arguments of a mouse-move report; the program's handlers read none of them.
struct MouseArgs {
    std::int16_t button = 0;
    std::int16_t shift = 0;
    float x = 0;
    float y = 0;
};
using MouseMoveHandler = std::function<void(const MouseArgs&)>;

class Control {
  public:
    enum class Kind { Caption, Picture };

    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The rectangle the control covers; a picture control that is not
    // stretched takes its picture's size at the scale's picture twips.
    virtual Rect rect(const Scale& scale) const = 0;

    const std::string name;
    const Kind kind;
    bool visible = true;
    Pointer pointer = Pointer::Image;
    // Empty: the control takes pointer movements but handles none.
    MouseMoveHandler onMouseMove;

    float left = 0, top = 0, width = 0, height = 0;

  protected:
    // Only Caption (Kind::Caption) and PictureControl (Kind::Picture) make
    // controls, so that `kind` tells which a control is.
    Control(std::string controlName, Kind controlKind)
        : name(std::move(controlName)), kind(controlKind) {}
};

class Caption final : public Control {
  public:
    explicit Caption(std::string controlName) : Control(std::move(controlName), Kind::Caption) {}
    Rect rect(const Scale&) const override { return {left, top, width, height}; }

    std::string text;
    Rgb color;
    Font font;
    Align align = Align::Left;
    bool transparent = true;
};

class PictureControl final : public Control {
  public:
    explicit PictureControl(std::string controlName)
        : Control(std::move(controlName), Kind::Picture) {}
    Rect rect(const Scale& scale) const override;

    bool stretch = false;
    PictureHandle picture;
};

class Timer {
  public:
    bool enabled = true;
    int intervalMs = 0;
    std::function<void()> onTick;
};

// The window and, in stacking order from the top down, its drawn controls.
struct Window {
    std::string title;
    float left = 0, top = 0, width = 0, height = 0;
    int backgroundSysColor = 6;
    Pointer pointer = Pointer::Image;
    Icon icon = Icon::None;

    std::vector<Control*> stack;
    Timer* timer = nullptr;

    std::function<void()> onLoad;
    // The screen changed size while the program runs (a monitor or output
    // changed, a host resized its window): lay the window out again.
    std::function<void()> onScreenChanged;
    std::function<void(std::int16_t)> onKeyPress;
    MouseMoveHandler onMouseMove;
};

} // namespace tobik::platform
