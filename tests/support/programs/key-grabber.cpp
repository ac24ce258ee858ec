// Holds Alt+Shift+<digit> on the root window of $DISPLAY, as another program with the same hot
// key would, until its standard input closes or it is stopped.
//   key-grabber DIGIT
// Prints "ready" once the server has accepted the grab; exits 1 when it refused.
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] < '1' || argv[1][0] > '9' || argv[1][1] != '\0') {
        std::fprintf(stderr, "usage: key-grabber DIGIT\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "key-grabber: no X server\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* keycodes =
        xcb_key_symbols_get_keycode(symbols, static_cast<xcb_keysym_t>(XK_0 + (argv[1][0] - '0')));
    if (!keycodes || *keycodes == XCB_NO_SYMBOL) {
        std::fprintf(stderr, "key-grabber: no key for the digit\n");
        std::free(keycodes);
        xcb_key_symbols_free(symbols);
        xcb_disconnect(connection);
        return 1;
    }
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_grab_key_checked(connection, 1, screens.data->root, XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT,
                             keycodes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(keycodes);
    xcb_key_symbols_free(symbols);
    if (error) {
        std::fprintf(stderr, "key-grabber: the grab was refused\n");
        std::free(error);
        xcb_disconnect(connection);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    xcb_disconnect(connection);
    return 0;
}
