// A dock window along one edge of the screen of $DISPLAY that reserves it, as a taskbar would.
//   dock-window EDGE THICKNESS     EDGE: bottom, left, right or top
// Sets _NET_WM_STRUT_PARTIAL (and _NET_WM_STRUT for older window managers), maps the window and
// prints "ready". Reads commands from its standard input, one a line, and answers each with
// "ok" once the server has it: "unmap", "map", "strut EDGE THICKNESS" (the window stays where it
// is, only its reservation changes). Exits when its input closes.
#include <xcb/xcb.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
    uint32_t partial[12] = {};
};

// The window and its reservation along `edge` of a screen of `width` by `height`.
bool place(const std::string& edge, int thickness, int width, int height, Placement& out) {
    out = Placement{};
    uint32_t* p = out.partial;
    const uint32_t t = static_cast<uint32_t>(thickness);
    if (edge == "bottom") {
        out = {0, height - thickness, width, thickness, {}};
        p[3] = t, p[10] = 0, p[11] = static_cast<uint32_t>(width - 1);
    } else if (edge == "top") {
        out = {0, 0, width, thickness, {}};
        p[2] = t, p[8] = 0, p[9] = static_cast<uint32_t>(width - 1);
    } else if (edge == "left") {
        out = {0, 0, thickness, height, {}};
        p[0] = t, p[4] = 0, p[5] = static_cast<uint32_t>(height - 1);
    } else if (edge == "right") {
        out = {width - thickness, 0, thickness, height, {}};
        p[1] = t, p[6] = 0, p[7] = static_cast<uint32_t>(height - 1);
    } else {
        return false;
    }
    return thickness > 0 && thickness < std::min(width, height);
}

void reserve(xcb_connection_t* connection, xcb_window_t window, const Placement& placement,
             xcb_atom_t partial, xcb_atom_t plain) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, partial, XCB_ATOM_CARDINAL, 32,
                        12, placement.partial);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, plain, XCB_ATOM_CARDINAL, 32, 4,
                        placement.partial);
}

// Waits until the server has handled everything sent so far.
void sync(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dock-window bottom|left|right|top THICKNESS\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "dock-window: no X server\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_screen_t* screen = screens.data;
    Placement placement;
    if (!place(argv[1], std::atoi(argv[2]), screen->width_in_pixels, screen->height_in_pixels,
               placement)) {
        std::fprintf(stderr, "dock-window: no such edge or thickness\n");
        return 2;
    }
    const xcb_atom_t partial = intern(connection, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t plain = intern(connection, "_NET_WM_STRUT");
    const xcb_atom_t type = intern(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = intern(connection, "_NET_WM_WINDOW_TYPE_DOCK");

    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {screen->black_pixel};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root,
                      static_cast<int16_t>(placement.x), static_cast<int16_t>(placement.y),
                      static_cast<uint16_t>(placement.width),
                      static_cast<uint16_t>(placement.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, type, XCB_ATOM_ATOM, 32, 1,
                        &dock);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, 11, "dock-window");
    reserve(connection, window, placement, partial, plain);
    xcb_map_window(connection, window);
    sync(connection);
    std::printf("ready\n");
    std::fflush(stdout);

    char line[128];
    while (std::fgets(line, sizeof line, stdin)) {
        char edge[16] = {};
        int thickness = 0;
        if (std::strncmp(line, "unmap", 5) == 0) {
            xcb_unmap_window(connection, window);
        } else if (std::strncmp(line, "map", 3) == 0) {
            xcb_map_window(connection, window);
        } else if (std::sscanf(line, "strut %15s %d", edge, &thickness) == 2) {
            Placement next;
            if (!place(edge, thickness, screen->width_in_pixels, screen->height_in_pixels, next)) {
                std::printf("bad\n");
                std::fflush(stdout);
                continue;
            }
            reserve(connection, window, next, partial, plain);
        } else {
            std::printf("bad\n");
            std::fflush(stdout);
            continue;
        }
        sync(connection);
        std::printf("ok\n");
        std::fflush(stdout);
    }
    xcb_disconnect(connection);
    return 0;
}
