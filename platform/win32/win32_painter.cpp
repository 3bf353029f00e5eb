#include "platform/win32/win32_painter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tobik::platform {

namespace {

// The scratch bitmap holds at most this many pixels (1 MB); larger areas are
// painted in bands of whole rows.
constexpr int kScratchPixels = 1 << 18;

constexpr UINT kTextFlags = DT_WORDBREAK | DT_NOPREFIX | DT_TOP;

RECT toRect(const PixelRect& r) {
    return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}

PixelRect offset(const PixelRect& r, int dx, int dy) {
    return {r.x + dx, r.y + dy, r.w, r.h};
}

void widen(const std::string& utf8, std::wstring& wide) {
    wide.clear();
    if (utf8.empty()) {
        return;
    }
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    wide.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
}

UINT alignFlag(Align align) {
    return align == Align::Center ? DT_CENTER : DT_LEFT;
}

// A top-down DIB section, 32 bits a pixel unless told, selected into a
// memory DC of its own.
template <class B>
bool makeBitmap(B& b, int widthPx, int heightPx, void** bits = nullptr, WORD bitsPerPixel = 32) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = widthPx;
    info.bmiHeader.biHeight = -heightPx;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bitsPerPixel;
    info.bmiHeader.biCompression = BI_RGB;
    void* unused = nullptr;
    b.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits ? bits : &unused, nullptr, 0);
    if (!b.bitmap) {
        return false;
    }
    b.dc = CreateCompatibleDC(nullptr);
    b.old = SelectObject(b.dc, b.bitmap);
    return true;
}

template <class B> void freeBitmap(B& b) {
    if (b.dc) {
        SelectObject(b.dc, b.old);
        DeleteDC(b.dc);
    }
    if (b.bitmap) {
        DeleteObject(b.bitmap);
    }
    b.dc = nullptr;
    b.bitmap = nullptr;
    b.old = nullptr;
}

// The box of the pixels that differ from `fill`, in a DIB of 32-bit pixels.
PixelRect differing(const std::uint32_t* bits, int widthPx, int heightPx, COLORREF fill) {
    const std::uint32_t want = (static_cast<std::uint32_t>(GetRValue(fill)) << 16) |
                               (static_cast<std::uint32_t>(GetGValue(fill)) << 8) | GetBValue(fill);
    int x0 = widthPx, y0 = heightPx, x1 = 0, y1 = 0;
    for (int y = 0; y < heightPx; ++y) {
        const std::uint32_t* row = bits + static_cast<std::ptrdiff_t>(y) * widthPx;
        for (int x = 0; x < widthPx; ++x) {
            if ((row[x] & 0xFFFFFFu) != want) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y);
                y1 = y + 1;
            }
        }
    }
    return x1 > x0 ? PixelRect{x0, y0, x1 - x0, y1 - y0} : PixelRect{};
}

// Centred lines start at (left + right - width) / 2, rounded toward zero, so
// a centred caption's pixels may depend on where it lies.
bool sameCaption(const ControlLook& a, const ControlLook& b) {
    return a.text == b.text && a.color == b.color && a.font == b.font && a.align == b.align &&
           a.rect.w == b.rect.w && a.rect.h == b.rect.h &&
           (a.align != Align::Center || a.rect.x == b.rect.x);
}

} // namespace

Win32Painter::~Win32Painter() {
    for (CaptionImage& image : m_captions) {
        freeBitmap(image);
    }
    freeBitmap(m_scratch);
    freeBitmap(m_stretched);
    for (auto& [picture, dc] : m_pictureDcs) {
        DeleteDC(dc);
    }
    for (auto& [key, font] : m_fonts) {
        DeleteObject(font);
    }
    if (m_backgroundBrush) {
        DeleteObject(m_backgroundBrush);
    }
}

const std::vector<PixelRect>& Win32Painter::update(const Window& window, float twipsPerPixel) {
    lookOf(window, twipsPerPixel, m_next);
    std::swap(m_look, m_next);
    setBackground();
    m_captions.resize(m_look.controls.size());
    m_drewNext.resize(m_look.controls.size());
    for (std::size_t i = 0; i < m_look.controls.size(); ++i) {
        refreshCaption(i);
        m_drewNext[i] = drawnBox(i);
    }
    const PixelRect surface{0, 0, m_look.widthPx, m_look.heightPx};
    if (!m_presented) {
        m_rects.assign(1, surface);
    } else {
        damage(m_next, m_look, m_drew, m_drewNext, surface, m_rects);
    }
    std::swap(m_drew, m_drewNext);
    m_presented = true;
    dropStretchedIfHidden();
    return m_rects;
}

void Win32Painter::colorsChanged() {
    m_background = CLR_INVALID;
    setBackground();
    for (std::size_t i = 0; i < m_captions.size(); ++i) {
        refreshCaption(i);
        m_drew[i] = drawnBox(i);
    }
}

// One brush for the background colour, made when the colour is set.
void Win32Painter::setBackground() {
    const COLORREF color = GetSysColor(m_look.backgroundSysColor);
    if (m_backgroundBrush && color == m_background &&
        m_backgroundIndex == m_look.backgroundSysColor) {
        return;
    }
    if (m_backgroundBrush) {
        DeleteObject(m_backgroundBrush);
    }
    m_background = color;
    m_backgroundIndex = m_look.backgroundSysColor;
    m_backgroundBrush = CreateSolidBrush(color);
}

void Win32Painter::refreshCaption(std::size_t index) {
    const ControlLook& look = m_look.controls[index];
    CaptionImage& image = m_captions[index];
    if (look.kind != Control::Kind::Caption) {
        if (image.bitmap) {
            freeBitmap(image);
        }
        image.box = {};
        return;
    }
    if (image.background == m_background && sameCaption(image.look, look)) {
        return;
    }
    image.look = look;
    image.background = m_background;
    renderCaption(image);
}

// Draws the caption over the background, and over a second colour to find
// the letters' pixels that look like the background; keeps the box of both.
void Win32Painter::renderCaption(CaptionImage& image) {
    freeBitmap(image);
    image.box = {};
    const ControlLook& look = image.look;
    if (look.text.empty() || look.rect.empty()) {
        return;
    }
    widen(look.text, m_text);
    const int n = static_cast<int>(m_text.size());
    const UINT flags = kTextFlags | alignFlag(look.align);
    Bitmap work;
    HDC measure = CreateCompatibleDC(nullptr);
    SelectObject(measure, fontFor(look.font));
    RECT calc{0, 0, look.rect.w, 0};
    DrawTextW(measure, m_text.c_str(), n, &calc, flags | DT_CALCRECT);
    DeleteDC(measure);
    const int w = look.rect.w, h = std::min(look.rect.h, static_cast<int>(calc.bottom));
    void* bits = nullptr;
    if (h <= 0 || !makeBitmap(work, w, h, &bits)) {
        return;
    }
    SelectObject(work.dc, fontFor(look.font));
    SetBkMode(work.dc, TRANSPARENT);
    SetTextColor(work.dc, RGB(look.color.r, look.color.g, look.color.b));
    const COLORREF other =
        image.background == RGB(255, 255, 255) ? RGB(0, 0, 0) : RGB(255, 255, 255);
    PixelRect box;
    // Drawn at the caption's own window coordinates, as in place.
    SetWindowOrgEx(work.dc, look.rect.x, look.rect.y, nullptr);
    for (const COLORREF fill : {other, image.background}) {
        HBRUSH brush = CreateSolidBrush(fill);
        RECT all = toRect(PixelRect{look.rect.x, look.rect.y, w, h});
        FillRect(work.dc, &all, brush);
        DeleteObject(brush);
        RECT rect = toRect(look.rect);
        DrawTextW(work.dc, m_text.c_str(), n, &rect, flags);
        GdiFlush();
        box = unite(box, differing(static_cast<const std::uint32_t*>(bits), w, h, fill));
    }
    SetWindowOrgEx(work.dc, 0, 0, nullptr);
    // The work bitmap now holds the caption over the background.
    if (!box.empty() && makeBitmap(image, box.w, box.h)) {
        BitBlt(image.dc, 0, 0, box.w, box.h, work.dc, box.x, box.y, SRCCOPY);
        image.box = box;
    }
    freeBitmap(work);
}

// Where control `index` of the current frame draws, in window pixels.
PixelRect Win32Painter::drawnBox(std::size_t index) const {
    const ControlLook& look = m_look.controls[index];
    if (!look.visible) {
        return {};
    }
    if (look.kind == Control::Kind::Caption) {
        const PixelRect& box = m_captions[index].box;
        return box.empty() ? PixelRect{} : offset(box, look.rect.x, look.rect.y);
    }
    const Picture* picture = look.picture;
    if (!picture || !picture->native) {
        return {};
    }
    if (look.stretch) {
        return look.rect.empty() ? PixelRect{} : look.rect;
    }
    return {look.rect.x, look.rect.y, picture->widthPx, picture->heightPx};
}

// Whether a control below `index` draws anything within `part`.
bool Win32Painter::drawnBelow(std::size_t index, const PixelRect& part) const {
    for (std::size_t j = index + 1; j < m_drew.size(); ++j) {
        if (!intersect(m_drew[j], part).empty()) {
            return true;
        }
    }
    return false;
}

void Win32Painter::paint(HDC target, const RECT& area) {
    const int w = area.right - area.left;
    int y = area.top;
    while (w > 0 && y < area.bottom) {
        const int rows = ensureScratch(w, area.bottom - y);
        if (rows <= 0) {
            return;
        }
        const PixelRect band{area.left, y, w, rows};
        compose(band);
        BitBlt(target, band.x, band.y, band.w, band.h, m_scratch.dc, 0, 0, SRCCOPY);
        y += rows;
    }
}

// Grows the scratch bitmap to hold `widthPx` by up to `heightPx` rows within
// its pixel budget; returns the rows it holds at that width.
int Win32Painter::ensureScratch(int widthPx, int heightPx) {
    const int width = std::max(m_scratch.widthPx, widthPx);
    const int budgetRows = std::max(1, kScratchPixels / width);
    const int wanted = std::min(heightPx, budgetRows);
    const int height = std::min(std::max(m_scratch.heightPx, wanted), std::max(wanted, budgetRows));
    if (!m_scratch.bitmap || width != m_scratch.widthPx || height != m_scratch.heightPx) {
        freeBitmap(m_scratch);
        if (!makeBitmap(m_scratch, width, height)) {
            m_scratch.widthPx = m_scratch.heightPx = 0;
            return 0;
        }
        m_scratch.widthPx = width;
        m_scratch.heightPx = height;
        SetBkMode(m_scratch.dc, TRANSPARENT);
    }
    return std::min(heightPx, m_scratch.heightPx);
}

// Draws one band of the window into the scratch bitmap at (0, 0): the
// background, then the controls from the bottom of the stack up, each only
// where it meets the band.
void Win32Painter::compose(const PixelRect& band) {
    RECT all{0, 0, band.w, band.h};
    FillRect(m_scratch.dc, &all, m_backgroundBrush);
    for (std::size_t i = m_look.controls.size(); i-- > 0;) {
        const ControlLook& look = m_look.controls[i];
        if (!look.visible) {
            continue;
        }
        if (look.kind == Control::Kind::Caption) {
            composeCaption(i, band);
        } else {
            composePicture(look, band);
        }
    }
}

// Over the bare background the caption's image is copied; where anything
// else lies below its letters they are drawn in place, as they blend.
void Win32Painter::composeCaption(std::size_t index, const PixelRect& band) {
    const PixelRect& box = m_drew[index];
    const PixelRect part = intersect(box, band);
    if (part.empty()) {
        return;
    }
    const ControlLook& look = m_look.controls[index];
    if (!drawnBelow(index, part)) {
        BitBlt(m_scratch.dc, part.x - band.x, part.y - band.y, part.w, part.h, m_captions[index].dc,
               part.x - box.x, part.y - box.y, SRCCOPY);
        return;
    }
    widen(look.text, m_text);
    SelectObject(m_scratch.dc, fontFor(look.font));
    SetTextColor(m_scratch.dc, RGB(look.color.r, look.color.g, look.color.b));
    // In window coordinates: the line positions are those of a whole frame.
    SetWindowOrgEx(m_scratch.dc, band.x, band.y, nullptr);
    RECT rect = toRect(look.rect);
    DrawTextW(m_scratch.dc, m_text.c_str(), static_cast<int>(m_text.size()), &rect,
              kTextFlags | alignFlag(look.align));
    SetWindowOrgEx(m_scratch.dc, 0, 0, nullptr);
}

void Win32Painter::composePicture(const ControlLook& look, const PixelRect& band) {
    if (!look.picture || !look.picture->native) {
        return;
    }
    const PixelRect& r = look.rect;
    const PixelRect drawn =
        look.stretch ? r : PixelRect{r.x, r.y, look.picture->widthPx, look.picture->heightPx};
    const PixelRect part = intersect(drawn, band);
    if (part.empty()) {
        return;
    }
    HDC source = look.stretch ? stretched(*look.picture, r.w, r.h) : pictureDc(*look.picture);
    if (source) {
        BitBlt(m_scratch.dc, part.x - band.x, part.y - band.y, part.w, part.h, source, part.x - r.x,
               part.y - r.y, SRCCOPY);
    }
}

// Each picture stays selected into a memory DC of its own.
HDC Win32Painter::pictureDc(const Picture& picture) {
    for (const auto& [p, dc] : m_pictureDcs) {
        if (p == &picture) {
            return dc;
        }
    }
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, static_cast<HBITMAP>(picture.native.get()));
    m_pictureDcs.emplace_back(&picture, dc);
    return dc;
}

// The picture scaled to the given size, kept while it shows, so that
// repainting parts of a full-screen picture is a plain copy. Three bytes a
// pixel hold the same colours as four in a quarter less memory.
HDC Win32Painter::stretched(const Picture& picture, int widthPx, int heightPx) {
    Bitmap& s = m_stretched;
    if (s.bitmap && m_stretchedPicture == &picture && s.widthPx == widthPx &&
        s.heightPx == heightPx) {
        return s.dc;
    }
    freeBitmap(s);
    m_stretchedPicture = nullptr;
    if (widthPx <= 0 || heightPx <= 0 || !makeBitmap(s, widthPx, heightPx, nullptr, 24)) {
        return nullptr;
    }
    s.widthPx = widthPx;
    s.heightPx = heightPx;
    m_stretchedPicture = &picture;
    SetStretchBltMode(s.dc, HALFTONE);
    SetBrushOrgEx(s.dc, 0, 0, nullptr);
    StretchBlt(s.dc, 0, 0, widthPx, heightPx, pictureDc(picture), 0, 0, picture.widthPx,
               picture.heightPx, SRCCOPY);
    return s.dc;
}

// A hidden full-screen picture would hold a screen's worth of memory.
void Win32Painter::dropStretchedIfHidden() {
    if (!m_stretched.bitmap) {
        return;
    }
    for (const ControlLook& look : m_look.controls) {
        if (look.visible && look.stretch && look.picture == m_stretchedPicture) {
            return;
        }
    }
    freeBitmap(m_stretched);
    m_stretched.widthPx = m_stretched.heightPx = 0;
    m_stretchedPicture = nullptr;
}

HFONT Win32Painter::fontFor(const Font& font) {
    const auto key = std::make_tuple(font.name, font.points, font.weight, font.charset);
    if (auto it = m_fonts.find(key); it != m_fonts.end()) {
        return it->second;
    }
    // Negative: the character height (without internal leading) in pixels.
    const int height = -static_cast<int>(
        std::lround(static_cast<double>(font.points) * static_cast<double>(m_dpi) / 72.0));
    std::wstring name;
    widen(font.name, name);
    HFONT handle =
        CreateFontW(height, 0, 0, 0, font.weight, FALSE, FALSE, FALSE,
                    static_cast<DWORD>(font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, name.c_str());
    m_fonts.emplace(key, handle);
    return handle;
}

} // namespace tobik::platform
