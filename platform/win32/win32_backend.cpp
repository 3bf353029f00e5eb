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

long area(const PixelRect& r) {
    return static_cast<long>(r.w) * r.h;
}

int screenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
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

Win32Backend::Win32Backend(HINSTANCE instance)
    : m_instance(instance), m_dpi(screenDpi()), m_painter(m_dpi),
      m_covers(instance, &Win32Backend::movedOverCover, this) {
    m_comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    m_twipsPerPixel = 1440.0f / static_cast<float>(m_dpi);

    // LR_DEFAULTSIZE picks the image for the system's cursor size: the blank
    // 32 x 32 one at the usual size.
    m_pointerImage = static_cast<HCURSOR>(LoadImageW(instance, MAKEINTRESOURCEW(TOBIK_IDC_POINTER),
                                                     IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    m_arrow = LoadCursorW(nullptr, IDC_ARROW);
}

Win32Backend::~Win32Backend() {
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
    // One DC for the window's life: drawing a tick needs no round trip.
    cls.style = CS_OWNDC;
    RegisterClassExW(&cls);

    // Centred on the screen; the load handler has made it the screen's size.
    const int width = m_painter.look().widthPx, height = m_painter.look().heightPx;
    const int left = (screenWidthPx() - width) / 2, top = (screenHeightPx() - height) / 2;
    m_hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, widen(window.title).c_str(), WS_POPUP,
                             left, top, width, height, nullptr, nullptr, m_instance, this);
    // The other monitors are covered from the moment the window shows.
    m_covers.update();
    ShowWindow(m_hwnd, SW_SHOW);
    SetForegroundWindow(m_hwnd);
    UpdateWindow(m_hwnd);
}

// A running timer keeps its period: it is set again only when the interval
// changes (each SetTimer is a round trip to the window server under Wine).
void Win32Backend::armTimer() {
    const int interval =
        m_platform->timerEnabled() ? std::max(1, m_platform->timerIntervalMs()) : 0;
    if (interval == m_armedIntervalMs) {
        return;
    }
    if (interval > 0) {
        SetTimer(m_hwnd, kTimerId, static_cast<UINT>(interval), nullptr);
    } else {
        KillTimer(m_hwnd, kTimerId);
    }
    m_armedIntervalMs = interval;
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
        m_pointerOver = true;
        m_pointer = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        m_platform->pointerMoved(static_cast<float>(GET_X_LPARAM(lParam)) * tpp,
                                 static_cast<float>(GET_Y_LPARAM(lParam)) * tpp);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            onSetCursor();
            return TRUE;
        }
        break;
    case WM_TIMER:
        if (wParam == kTimerId) {
            onTick();
        }
        return 0;
    case WM_ERASEBKGND:
        return 1; // every paint covers its whole area
    case WM_PAINT:
        onPaint();
        return 0;
    case WM_SYSCOLORCHANGE:
        // The background follows the colour scheme.
        m_painter.colorsChanged();
        InvalidateRect(m_hwnd, nullptr, FALSE);
        return 0;
    case WM_DISPLAYCHANGE:
        m_covers.update();
        break;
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
    HDC dc = BeginPaint(m_hwnd, &ps);
    m_painter.paint(dc, ps.rcPaint);
    EndPaint(m_hwnd, &ps);
}

void Win32Backend::movedOverCover(void* self) {
    auto* backend = static_cast<Win32Backend*>(self);
    backend->m_pointerOver = false;
    backend->m_platform->pointerMovedOffWindow();
}

HCURSOR Win32Backend::cursorAt(int xPx, int yPx) {
    const float tpp = m_twipsPerPixel;
    const Pointer p =
        m_platform->pointerAt(static_cast<float>(xPx) * tpp, static_cast<float>(yPx) * tpp);
    // The comparison and the null test are grouped before the ?, so a pointer image that failed to
    // load also falls back to the arrow.
    return p == Pointer::Default || !m_pointerImage ? m_arrow : m_pointerImage;
}

// The system asks for the pointer over the window on every movement, before
// the movement's message is taken (so its message position is the last one).
void Win32Backend::onSetCursor() {
    POINT p;
    if (!GetCursorPos(&p)) {
        return;
    }
    ScreenToClient(m_hwnd, &p);
    m_pointerOver = true;
    m_pointer = p;
    m_shownCursor = cursorAt(p.x, p.y);
    SetCursor(m_shownCursor);
}

// Controls may have moved under a still pointer: only a changed rectangle
// under its last reported position can change the pointer's shape.
void Win32Backend::recheckCursor(const std::vector<PixelRect>& changed) {
    if (!m_pointerOver) {
        return;
    }
    const auto under = [this](const PixelRect& r) {
        return m_pointer.x >= r.x && m_pointer.x < r.x + r.w && m_pointer.y >= r.y &&
               m_pointer.y < r.y + r.h;
    };
    if (std::none_of(changed.begin(), changed.end(), under)) {
        return;
    }
    HCURSOR cursor = cursorAt(m_pointer.x, m_pointer.y);
    if (cursor != m_shownCursor) {
        SetCursor(cursor);
        m_shownCursor = cursor;
    }
}

// Under Wine what is drawn on a window reaches the X server in one piece, the
// box around all of it, when the window's painting ends; ending it after
// each group of nearby rectangles sends far-apart ones apart. With the
// window's own DC, ending a paint releases nothing.
void Win32Backend::sendToScreen(HDC dc) {
    PAINTSTRUCT ps{};
    ps.hdc = dc;
    EndPaint(m_hwnd, &ps);
}

void Win32Backend::present(const Window& window) {
    const std::vector<PixelRect>& changed = m_painter.update(window, m_twipsPerPixel);
    if (!m_hwnd) {
        return;
    }
    const SceneLook& look = m_painter.look();
    RECT client;
    GetClientRect(m_hwnd, &client);
    if (client.right != look.widthPx || client.bottom != look.heightPx) {
        SetWindowPos(m_hwnd, nullptr, 0, 0, look.widthPx, look.heightPx,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    HDC dc = GetDC(m_hwnd);
    PixelRect group;
    long groupArea = 0;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const RECT rect = toRect(changed[i]);
        m_painter.paint(dc, rect);
        group = unite(group, changed[i]);
        groupArea += area(changed[i]);
        const bool last = i + 1 == changed.size();
        if (last || area(unite(group, changed[i + 1])) > 2 * (groupArea + area(changed[i + 1]))) {
            sendToScreen(dc);
            group = {};
            groupArea = 0;
        }
    }
    ReleaseDC(m_hwnd, dc);
    recheckCursor(changed);
}

} // namespace tobik::platform
