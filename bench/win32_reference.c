/* The cost floor of tobik.scr's visible work under Wine: a topmost borderless
 * popup over the primary screen, black, with no pointer, that every 200 ms
 * moves an 83x133 picture and a 241x33 box (the small caption's size) from
 * memory DCs, invalidating their old and new rectangles and painting them in
 * WM_PAINT. The box moves in mirror image to the picture, as the small
 * caption does. A typed character ends it. Built by bench/run-wine.sh. */
#include <windows.h>

enum { PIC_W = 83, PIC_H = 133, BOX_W = 241, BOX_H = 33, STEP_X = 20, STEP_Y = 13 };

struct reference {
    int w, h;
    int x, y, dx, dy;
    RECT pic, box;
    HDC picDc, boxDc;
    HBRUSH black;
};

static HDC memoryDc(int w, int h, COLORREF fill, int gradient) {
    BITMAPINFO info = {0};
    void* bits = NULL;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HBITMAP bitmap = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HDC dc = CreateCompatibleDC(NULL);
    SelectObject(dc, bitmap);
    DWORD* p = bits;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            *p++ = gradient ? (DWORD)((x * 3) << 16 | (y * 2) << 8 | 0x80) : (DWORD)fill;
        }
    }
    return dc;
}

static void place(struct reference* r) {
    SetRect(&r->pic, r->x, r->y, r->x + PIC_W, r->y + PIC_H);
    const int boxX = r->w - r->x - BOX_W, boxY = 536;
    SetRect(&r->box, boxX, boxY, boxX + BOX_W, boxY + BOX_H);
}

static void tick(HWND hwnd, struct reference* r) {
    InvalidateRect(hwnd, &r->pic, FALSE);
    InvalidateRect(hwnd, &r->box, FALSE);
    if (r->x + r->dx < 0 || r->x + r->dx + PIC_W > r->w) {
        r->dx = -r->dx;
    }
    if (r->y + r->dy < 0 || r->y + r->dy + PIC_H > r->h) {
        r->dy = -r->dy;
    }
    r->x += r->dx;
    r->y += r->dy;
    place(r);
    InvalidateRect(hwnd, &r->pic, FALSE);
    InvalidateRect(hwnd, &r->box, FALSE);
}

static void paint(HWND hwnd, struct reference* r) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    FillRect(dc, &ps.rcPaint, r->black);
    BitBlt(dc, r->pic.left, r->pic.top, PIC_W, PIC_H, r->picDc, 0, 0, SRCCOPY);
    BitBlt(dc, r->box.left, r->box.top, BOX_W, BOX_H, r->boxDc, 0, 0, SRCCOPY);
    EndPaint(hwnd, &ps);
}

static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          (LONG_PTR)((const CREATESTRUCTW*)lParam)->lpCreateParams);
    }
    struct reference* r = (struct reference*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    switch (msg) {
    case WM_TIMER:
        tick(hwnd, r);
        return 0;
    case WM_PAINT:
        paint(hwnd, r);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETCURSOR:
        SetCursor(NULL);
        return TRUE;
    case WM_CHAR:
        ExitProcess(0);
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show) {
    (void)previous;
    (void)command;
    (void)show;
    SetProcessDPIAware();
    struct reference r = {0};
    r.w = GetSystemMetrics(SM_CXSCREEN);
    r.h = GetSystemMetrics(SM_CYSCREEN);
    r.x = 160;
    r.y = 136;
    r.dx = STEP_X;
    r.dy = STEP_Y;
    r.picDc = memoryDc(PIC_W, PIC_H, 0, 1);
    r.boxDc = memoryDc(BOX_W, BOX_H, 0x000080, 0);
    r.black = CreateSolidBrush(RGB(0, 0, 0));
    place(&r);

    WNDCLASSW cls = {0};
    cls.lpfnWndProc = proc;
    cls.hInstance = instance;
    cls.lpszClassName = L"tobikReference";
    RegisterClassW(&cls);
    HWND hwnd =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, cls.lpszClassName, L"tobik reference",
                        WS_POPUP, 0, 0, r.w, r.h, NULL, NULL, instance, &r);
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    UpdateWindow(hwnd);
    SetTimer(hwnd, 1, 200, NULL);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
