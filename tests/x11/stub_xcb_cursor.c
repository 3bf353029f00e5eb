/* Stands in for libxcb-cursor.so.0 in a test: a library that loads but
 * has none of that library's functions. */
int tobik_stub_xcb_cursor(void);

int tobik_stub_xcb_cursor(void) {
    return 0;
}
