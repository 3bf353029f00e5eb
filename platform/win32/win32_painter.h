// Draws the control model with GDI, a frame at a time: which rectangles a
// new frame changed, and any area of the window painted on request. Nothing
// holds the whole window: each area is composed in a small scratch bitmap.
#ifndef TOBIK_PLATFORM_WIN32_WIN32_PAINTER_H
#define TOBIK_PLATFORM_WIN32_WIN32_PAINTER_H

#include <windows.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/controls.h"
#include "platform/damage.h"

namespace tobik::platform {

class Win32Painter {
  public:
    explicit Win32Painter(int dpi) : m_dpi(dpi) {}
    ~Win32Painter();
    Win32Painter(const Win32Painter&) = delete;
    Win32Painter& operator=(const Win32Painter&) = delete;

    // Takes the window's current state; the result lists what to repaint
    // (the whole window the first time) and stays valid until the next call.
    const std::vector<PixelRect>& update(const Window& window, float twipsPerPixel);
    // Draws `area`, in window pixels, onto `target`.
    void paint(HDC target, const RECT& area);
    // The system colours changed: the background and the captions' images
    // follow on the next paint.
    void colorsChanged();

    const SceneLook& look() const { return m_look; }

  private:
    // A caption drawn once over the background, kept as far as its letters
    // reach; redrawn only when the caption's look or the background changes.
    struct CaptionImage {
        ControlLook look;
        COLORREF background = CLR_INVALID;
        PixelRect box; // relative to the caption's rectangle; empty: draws nothing
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ old = nullptr;
    };
    struct Bitmap {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ old = nullptr;
        int widthPx = 0, heightPx = 0;
    };

    void setBackground();
    void refreshCaption(std::size_t index);
    void renderCaption(CaptionImage& image);
    PixelRect drawnBox(std::size_t index) const;
    bool drawnBelow(std::size_t index, const PixelRect& part) const;
    int ensureScratch(int widthPx, int heightPx);
    void compose(const PixelRect& band);
    void composeCaption(std::size_t index, const PixelRect& band);
    void composePicture(const ControlLook& look, const PixelRect& band);
    HDC pictureDc(const Picture& picture);
    HDC stretched(const Picture& picture, int widthPx, int heightPx);
    void dropStretchedIfHidden();
    HFONT fontFor(const Font& font);

    int m_dpi;
    bool m_presented = false;
    SceneLook m_look, m_next;
    std::vector<PixelRect> m_drew, m_drewNext; // by stack index
    std::vector<PixelRect> m_rects;
    std::vector<CaptionImage> m_captions; // by stack index
    std::wstring m_text;                  // scratch for the wide form of a caption's text

    COLORREF m_background = CLR_INVALID;
    int m_backgroundIndex = -1;
    HBRUSH m_backgroundBrush = nullptr;
    Bitmap m_scratch;
    Bitmap m_stretched;
    const Picture* m_stretchedPicture = nullptr;
    std::vector<std::pair<const Picture*, HDC>> m_pictureDcs;
    std::map<std::tuple<std::string, float, int, int>, HFONT> m_fonts;
};

} // namespace tobik::platform

#endif
