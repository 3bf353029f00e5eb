#include "platform/win32/win32_covers.h"

namespace tobik::platform {

namespace {

constexpr wchar_t kCoverClass[] = L"tobikCover";

BOOL CALLBACK addSecondary(HMONITOR monitor, HDC, LPRECT, LPARAM out) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info) && !(info.dwFlags & MONITORINFOF_PRIMARY)) {
        reinterpret_cast<std::vector<RECT>*>(out)->push_back(info.rcMonitor);
    }
    return TRUE;
}

} // namespace

Win32Covers::Win32Covers(HINSTANCE instance, Moved moved, void* context)
    : m_instance(instance), m_moved(moved), m_context(context) {
}

Win32Covers::~Win32Covers() {
    for (HWND hwnd : m_windows) {
        DestroyWindow(hwnd);
    }
}

void Win32Covers::update() {
    if (!m_registered) {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = &Win32Covers::proc;
        cls.hInstance = m_instance;
        cls.hCursor = nullptr; // no pointer image over a cover
        // The system paints the background; a cover draws nothing itself.
        cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        cls.lpszClassName = kCoverClass;
        m_registered = RegisterClassExW(&cls) != 0;
    }
    m_monitors.clear();
    EnumDisplayMonitors(nullptr, nullptr, &addSecondary, reinterpret_cast<LPARAM>(&m_monitors));
    while (m_windows.size() > m_monitors.size()) {
        DestroyWindow(m_windows.back());
        m_windows.pop_back();
    }
    for (std::size_t i = 0; i < m_monitors.size(); ++i) {
        const RECT& r = m_monitors[i];
        if (i < m_windows.size()) {
            SetWindowPos(m_windows[i], HWND_TOPMOST, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, SWP_NOACTIVATE);
            continue;
        }
        HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                    kCoverClass, L"", WS_POPUP, r.left, r.top, r.right - r.left,
                                    r.bottom - r.top, nullptr, nullptr, m_instance, this);
        if (hwnd) {
            ShowWindow(hwnd, SW_SHOWNOACTIVATE);
            m_windows.push_back(hwnd);
        }
    }
}

LRESULT CALLBACK Win32Covers::proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Covers*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_MOUSEMOVE:
        if (self) {
            self->m_moved(self->m_context);
        }
        return 0;
    case WM_SETCURSOR:
        SetCursor(nullptr);
        return TRUE;
    case WM_MOUSEACTIVATE:
        // The program's window keeps the keyboard.
        return MA_NOACTIVATE;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace tobik::platform
