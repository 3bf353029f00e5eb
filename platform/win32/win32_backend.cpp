/*
 * Shows the scene in a GDI popup window and turns the window's messages into calls on Platform.
 * Drawing goes through a back buffer: present finds the rectangles that changed, redraw repaints
 * them there, and WM_PAINT copies from the buffer to the screen. run fixes the order of the start:
 * the load handler comes first, so a frame presented then reaches only the buffer; createWindow
 * takes its size from that frame, and the timer needs the finished window. Fonts and the last
 * scaled picture are kept between frames.
 */
#include "platform/win32/win32_backend.h"

#include <wincodec.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/win32/resource_ids.h"

namespace tobik::platform {

namespace {

constexpr wchar_t kClassName[] = L"tobikScreenWindow";
constexpr UINT_PTR kTimerId = 1;

// Converts in two calls, the first only measuring. The length is passed explicitly, so no
// terminator is counted in n. Empty text returns early because MultiByteToWideChar treats a length
// of 0 as an error.
std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// GDI rectangles exclude their right and bottom edges, so x = 10 with w = 5 gives left 10 and
// right 15, covering pixels 10 to 14.
RECT toRect(const PixelRect& r) {
    return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}

// Owns one COM interface pointer.
template <class T> class Com {
  public:
    Com() = default;
    ~Com() {
        if (m_p) {
            m_p->Release();
        }
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    // For out parameters. It does not release a pointer already held, so it may be used only while
    // the object is still empty.
    T** put() { return &m_p; }
    explicit operator bool() const { return m_p != nullptr; }

  private:
    T* m_p = nullptr;
};

} // namespace

Win32Backend::Win32Backend(HINSTANCE instance) : m_instance(instance) {
    // Decoding needs COM on this thread. The result is kept because CoUninitialize may only
    // balance a call that succeeded.
    m_comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

    HDC screen = GetDC(nullptr);
    m_dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (m_dpi <= 0) {
        m_dpi = 96;
    }
    // A twip is 1/1440 inch: 96 DPI gives 15 twips per pixel, 120 DPI gives 12. The fallback to 96
    // above also keeps this from dividing by zero.
    m_twipsPerPixel = 1440.0f / static_cast<float>(m_dpi);

    // LR_DEFAULTSIZE picks the image for the system's cursor size: the blank
    // 32 x 32 one at the usual size.
    m_pointerImage = static_cast<HCURSOR>(LoadImageW(instance, MAKEINTRESOURCEW(TOBIK_IDC_POINTER),
                                                     IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    m_arrow = LoadCursorW(nullptr, IDC_ARROW);
}

Win32Backend::~Win32Backend() {
    for (auto& [key, font] : m_fonts) {
        DeleteObject(font);
    }
    if (m_stretched.bitmap) {
        DeleteObject(m_stretched.bitmap);
    }
    if (m_bufferDc) {
        // A bitmap cannot be deleted while it is selected into a DC, so the DC's first bitmap goes
        // back in before the buffer is deleted.
        SelectObject(m_bufferDc, m_bufferOld);
        DeleteObject(m_buffer);
        DeleteDC(m_bufferDc);
    }
    if (m_sourceDc) {
        DeleteDC(m_sourceDc);
    }
    if (m_pointerImage) {
        DestroyCursor(m_pointerImage);
    }
    if (m_comInitialised) {
        CoUninitialize();
    }
}

LocalDate Win32Backend::today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wDay, now.wMonth, now.wYear};
}

std::uint64_t Win32Backend::clockValue() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const std::uint64_t time =
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // The system time moves in steps of several milliseconds; the counter
    // tells apart reseeds within one step.
    return time ^ static_cast<std::uint64_t>(counter.QuadPart);
}

void Win32Backend::end() {
    // The system takes the window down with the process; nothing runs after.
    ExitProcess(0);
}

PictureHandle Win32Backend::decode(std::span<const unsigned char> jpeg) {
    // Each failure below returns this picture without a native bitmap. drawPicture skips such a
    // picture, so a bad image leaves a gap rather than stopping the program.
    auto picture = std::make_shared<Picture>();
    picture->encoded = jpeg;

    Com<IWICImagingFactory> factory;
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICFormatConverter> converter;
    UINT width = 0, height = 0;
    // The chain stops at the first failure, so each step can rely on the interfaces the earlier
    // ones filled in. The stream reads the caller's bytes in place without copying them; they have
    // to stay valid until the pixels are copied below.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()))) ||
        FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(jpeg.data()),
                                            static_cast<DWORD>(jpeg.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())) ||
        FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGR,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&width, &height))) {
        return picture;
    }

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height); // top-down, as WIC copies
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) {
        return picture;
    }
    // At four bytes a pixel each row already ends on the 4-byte boundary a DIB needs, so there is
    // no padding: 640 pixels make 2560 bytes.
    const UINT stride = width * 4;
    converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits));
    GdiFlush();

    picture->widthPx = static_cast<int>(width);
    picture->heightPx = static_cast<int>(height);
    // The picture owns the bitmap through this deleter. The bitmap goes with the last reference,
    // and it must not be selected into a DC at that moment.
    picture->native = std::shared_ptr<void>(static_cast<void*>(dib),
                                            [](void* p) { DeleteObject(static_cast<HBITMAP>(p)); });
    return picture;
}

void Win32Backend::run(Platform& platform) {
    m_platform = &platform;
    platform.load();
    createWindow(platform.window());
    armTimer();

    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; comparing with > 0 ends the loop on
    // both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg); // makes WM_CHAR out of key presses
        DispatchMessageW(&msg);
    }
    ExitProcess(0);
}

void Win32Backend::createWindow(const Window& window) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = &Win32Backend::windowProc;
    cls.hInstance = m_instance;
    // No class cursor: WM_SETCURSOR sets it from the control model.
    cls.hCursor = nullptr;
    cls.hbrBackground = nullptr;
    cls.lpszClassName = kClassName;
    if (window.icon == Icon::WindowIcon) {
        cls.hIcon = LoadIconW(m_instance, MAKEINTRESOURCEW(TOBIK_IDI_WINDOW));
        cls.hIconSm = static_cast<HICON>(LoadImageW(m_instance, MAKEINTRESOURCEW(TOBIK_IDI_WINDOW),
                                                    IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                    GetSystemMetrics(SM_CYSMICON), 0));
    }
    RegisterClassExW(&cls);

    // Centred on the screen; the load handler has made it the screen's size.
    const int width = m_look.widthPx, height = m_look.heightPx;
    const int left = (screenWidthPx() - width) / 2, top = (screenHeightPx() - height) / 2;
    // Passing this as the last argument lets windowProc find the object. m_hwnd is still null
    // while the call runs, so messages sent during creation get the default handling.
    m_hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, widen(window.title).c_str(), WS_POPUP,
                             left, top, width, height, nullptr, nullptr, m_instance, this);
    ShowWindow(m_hwnd, SW_SHOW);
    SetForegroundWindow(m_hwnd);
    UpdateWindow(m_hwnd);
}

void Win32Backend::armTimer() {
    if (m_platform->timerEnabled()) {
        // Setting a timer with the same window and id replaces the old one, so calling this after
        // each tick restarts the wait and leaves one timer. The lower bound of 1 keeps a negative
        // interval from wrapping to a huge unsigned one.
        SetTimer(m_hwnd, kTimerId, static_cast<UINT>(std::max(1, m_platform->timerIntervalMs())),
                 nullptr);
    } else {
        KillTimer(m_hwnd, kTimerId);
    }
}

void Win32Backend::onTick() {
    m_platform->tick();
    // The tick sets the interval until the next one.
    armTimer();
}

LRESULT CALLBACK Win32Backend::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Before WM_NCCREATE there is no object to ask, and until CreateWindowExW has returned the
    // object has no window handle for its handlers to use.
    if (!self || !self->m_hwnd) {
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    return self->handle(msg, wParam, lParam);
}

LRESULT Win32Backend::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    const float tpp = m_twipsPerPixel;
    switch (msg) {
    case WM_CHAR:
        // Letters, digits, space, Enter, Escape, Backspace, Tab and Ctrl+letter
        // arrive here; Shift, Ctrl, Alt, arrows and function keys do not.
        m_platform->keyPress(static_cast<std::int16_t>(wParam));
        return 0;
    case WM_MOUSEMOVE:
        // Every report counts, including the one the system sends when the
        // window first appears under a still pointer.
        m_platform->pointerMoved(static_cast<float>(GET_X_LPARAM(lParam)) * tpp,
                                 static_cast<float>(GET_Y_LPARAM(lParam)) * tpp);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            updateCursor();
            // TRUE ends the processing of the message, so the default procedure does not put
            // another cursor in place. Outside the client area the message falls through to it.
            return TRUE;
        }
        break;
    case WM_TIMER:
        if (wParam == kTimerId) {
            onTick();
        }
        return 0;
    case WM_ERASEBKGND:
        return 1; // the back buffer covers everything
    case WM_PAINT:
        onPaint();
        return 0;
    case WM_SYSCOLORCHANGE:
        // The background follows the colour scheme.
        if (m_presented) {
            // The buffer holds pixels already painted in the old background colour, so it has to
            // be repainted itself; invalidating the window alone would copy the old colour again.
            redraw({0, 0, m_bufferWidth, m_bufferHeight});
            InvalidateRect(m_hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_hwnd, msg, wParam, lParam);
}

void Win32Backend::onPaint() {
    PAINTSTRUCT ps;
    // BeginPaint also marks the area as valid. It must run even when there is no buffer yet, or
    // the system would keep sending WM_PAINT.
    HDC dc = BeginPaint(m_hwnd, &ps);
    if (m_bufferDc) {
        const RECT& r = ps.rcPaint;
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, m_bufferDc, r.left, r.top,
               SRCCOPY);
    }
    EndPaint(m_hwnd, &ps);
}

HCURSOR Win32Backend::cursorAt(int xPx, int yPx) {
    const float tpp = m_twipsPerPixel;
    const Pointer p =
        m_platform->pointerAt(static_cast<float>(xPx) * tpp, static_cast<float>(yPx) * tpp);
    // The comparison and the null test are grouped before the ?, so a pointer image that failed to
    // load also falls back to the arrow.
    return p == Pointer::Default || !m_pointerImage ? m_arrow : m_pointerImage;
}

void Win32Backend::updateCursor() {
    POINT at;
    // Leaves the cursor alone while the pointer is over another window, since the cursor is shared
    // by the whole desktop.
    if (!m_hwnd || !GetCursorPos(&at) || WindowFromPoint(at) != m_hwnd) {
        return;
    }
    ScreenToClient(m_hwnd, &at);
    HCURSOR cursor = cursorAt(at.x, at.y);
    // GetCursor is asked as well because something else may have changed the cursor since
    // m_shownCursor was recorded.
    if (cursor != m_shownCursor || GetCursor() != cursor) {
        SetCursor(cursor);
        m_shownCursor = cursor;
    }
}

void Win32Backend::present(const Window& window) {
    SceneLook look = lookOf(window, m_twipsPerPixel);
    ensureBuffer(look.widthPx, look.heightPx);
    std::vector<PixelRect> rects;
    // The first frame and a change of size repaint everything, since a newly made buffer has
    // undefined contents. Otherwise only the differences between the old and new look are
    // repainted.
    if (!m_presented || look.widthPx != m_look.widthPx || look.heightPx != m_look.heightPx) {
        rects.push_back({0, 0, look.widthPx, look.heightPx});
    } else {
        rects = damage(m_look, look);
    }
    // The new look has to be stored before the loop below, because redraw reads m_look. The old
    // one is no longer needed once the damage is known.
    m_look = std::move(look);
    m_presented = true;

    for (const PixelRect& r : rects) {
        redraw(r);
    }
    if (!m_hwnd) {
        return;
    }
    RECT client;
    GetClientRect(m_hwnd, &client);
    // A client rectangle starts at 0, 0, so its right and bottom are its width and height.
    if (client.right != m_look.widthPx || client.bottom != m_look.heightPx) {
        SetWindowPos(m_hwnd, nullptr, 0, 0, m_look.widthPx, m_look.heightPx,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (const PixelRect& r : rects) {
        const RECT rect = toRect(r);
        InvalidateRect(m_hwnd, &rect, FALSE);
    }
    // Controls may have moved under a still pointer.
    updateCursor();
}

void Win32Backend::ensureBuffer(int widthPx, int heightPx) {
    widthPx = std::max(widthPx, 1);
    heightPx = std::max(heightPx, 1);
    if (m_bufferDc && widthPx == m_bufferWidth && heightPx == m_bufferHeight) {
        return;
    }
    HDC screen = GetDC(nullptr);
    if (!m_bufferDc) {
        m_bufferDc = CreateCompatibleDC(screen);
        m_sourceDc = CreateCompatibleDC(screen);
    } else {
        SelectObject(m_bufferDc, m_bufferOld);
        DeleteObject(m_buffer);
    }
    // Made from the screen's DC, not from m_bufferDc: a new memory DC holds a 1 x 1 monochrome
    // bitmap, and a bitmap compatible with that would have no colour.
    m_buffer = CreateCompatibleBitmap(screen, widthPx, heightPx);
    ReleaseDC(nullptr, screen);
    m_bufferOld = SelectObject(m_bufferDc, m_buffer);
    m_bufferWidth = widthPx;
    m_bufferHeight = heightPx;
}

// Repaints one rectangle of the back buffer: background, then the controls
// from the bottom of the stack up.
void Win32Backend::redraw(const PixelRect& area) {
    const RECT rect = toRect(area);
    // Saving and restoring the DC undoes the clip. Without that each call would narrow the clip
    // further and later areas would not be painted.
    const int saved = SaveDC(m_bufferDc);
    IntersectClipRect(m_bufferDc, rect.left, rect.top, rect.right, rect.bottom);

    HBRUSH background = CreateSolidBrush(GetSysColor(m_look.backgroundSysColor));
    FillRect(m_bufferDc, &rect, background);
    DeleteObject(background);

    // The list runs from the top of the stack down, so it is walked backwards and upper controls
    // paint over lower ones. Controls outside the area are skipped.
    for (auto it = m_look.controls.rbegin(); it != m_look.controls.rend(); ++it) {
        if (it->visible && !intersect(it->rect, area).empty()) {
            drawControl(*it);
        }
    }
    RestoreDC(m_bufferDc, saved);
}

void Win32Backend::drawControl(const ControlLook& look) {
    if (look.kind == Control::Kind::Caption) {
        drawCaption(look);
    } else {
        drawPicture(look);
    }
}

void Win32Backend::drawCaption(const ControlLook& look) {
    if (look.text.empty()) {
        return;
    }
    const int saved = SaveDC(m_bufferDc);
    RECT rect = toRect(look.rect);
    // This narrows the clip set by redraw, so text stays inside both the caption and the area
    // being repainted.
    IntersectClipRect(m_bufferDc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(m_bufferDc, fontFor(look.font));
    SetBkMode(m_bufferDc, TRANSPARENT);
    SetTextColor(m_bufferDc, RGB(look.color.r, look.color.g, look.color.b));
    const std::wstring text = widen(look.text);
    const UINT align = look.align == Align::Center ? DT_CENTER : DT_LEFT;
    // DT_NOPREFIX draws an ampersand as it is rather than as an underline mark. Lines break
    // between words at the caption's width.
    DrawTextW(m_bufferDc, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_WORDBREAK | DT_NOPREFIX | DT_TOP | align);
    // Restoring also takes the font out of the DC, so the destructor can delete the cached fonts.
    RestoreDC(m_bufferDc, saved);
}

void Win32Backend::drawPicture(const ControlLook& look) {
    const Picture* picture = look.picture;
    if (!picture || !picture->native) {
        return;
    }
    const PixelRect& r = look.rect;
    // Unstretched pictures keep their own size from the control's top left corner; the control's
    // width and height are not used.
    if (!look.stretch) {
        HGDIOBJ old = SelectObject(m_sourceDc, static_cast<HBITMAP>(picture->native.get()));
        BitBlt(m_bufferDc, r.x, r.y, picture->widthPx, picture->heightPx, m_sourceDc, 0, 0,
               SRCCOPY);
        SelectObject(m_sourceDc, old);
        return;
    }
    HBITMAP scaled = stretched(*picture, r.w, r.h);
    if (!scaled) {
        return;
    }
    HGDIOBJ old = SelectObject(m_sourceDc, scaled);
    BitBlt(m_bufferDc, r.x, r.y, r.w, r.h, m_sourceDc, 0, 0, SRCCOPY);
    SelectObject(m_sourceDc, old);
}

// The picture scaled to the given size, kept until the picture or the size
// changes, so that redrawing parts of a full-screen picture is a plain copy.
HBITMAP Win32Backend::stretched(const Picture& picture, int widthPx, int heightPx) {
    if (widthPx <= 0 || heightPx <= 0) {
        return nullptr;
    }
    Stretched& s = m_stretched;
    // There is one slot, keyed by the picture's address and the target size. Two stretched
    // pictures, or one shown at two sizes, would take turns replacing it and be scaled on each
    // draw.
    if (s.bitmap && s.picture == &picture && s.widthPx == widthPx && s.heightPx == heightPx) {
        return s.bitmap;
    }
    if (s.bitmap) {
        DeleteObject(s.bitmap);
    }
    s = {&picture, widthPx, heightPx, CreateCompatibleBitmap(m_bufferDc, widthPx, heightPx)};
    if (!s.bitmap) {
        return nullptr;
    }
    HDC target = CreateCompatibleDC(m_bufferDc);
    HGDIOBJ oldTarget = SelectObject(target, s.bitmap);
    HGDIOBJ oldSource = SelectObject(m_sourceDc, static_cast<HBITMAP>(picture.native.get()));
    SetStretchBltMode(target, HALFTONE);
    // Windows asks for the brush origin to be set again after choosing HALFTONE, or the brush
    // pattern can be misaligned.
    SetBrushOrgEx(target, 0, 0, nullptr);
    StretchBlt(target, 0, 0, widthPx, heightPx, m_sourceDc, 0, 0, picture.widthPx, picture.heightPx,
               SRCCOPY);
    SelectObject(m_sourceDc, oldSource);
    SelectObject(target, oldTarget);
    DeleteDC(target);
    return s.bitmap;
}

HFONT Win32Backend::fontFor(const Font& font) {
    const auto key = std::make_tuple(font.name, font.points, font.weight, font.charset);
    if (auto it = m_fonts.find(key); it != m_fonts.end()) {
        return it->second;
    }
    // Negative: the character height (without internal leading) in pixels.
    const int height = -static_cast<int>(
        std::lround(static_cast<double>(font.points) * static_cast<double>(m_dpi) / 72.0));
    HFONT handle =
        CreateFontW(height, 0, 0, 0, font.weight, FALSE, FALSE, FALSE,
                    static_cast<DWORD>(font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, widen(font.name).c_str());
    m_fonts.emplace(key, handle);
    return handle;
}

} // namespace tobik::platform
