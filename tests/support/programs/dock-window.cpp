// A dock window along one edge of the screen of $DISPLAY that reserves it, as a taskbar would.
//   dock-window EDGE THICKNESS [X Y WIDTH HEIGHT]     EDGE: bottom, left, right or top
// With a rectangle it docks on that part of the root window (one monitor of several): its
// reservation then counts, as struts do, from the root window's edge.
// Sets _NET_WM_STRUT_PARTIAL (and _NET_WM_STRUT for older window managers), maps the window and
// prints "ready". Reads commands from its standard input, one a line, and answers each with
// "ok" once the server has it: "unmap", "map", "strut EDGE THICKNESS" (the window stays where it
// is, only its reservation changes). Exits when its input closes.
#include <xcb/xcb.h>

#include <unistd.h>
#include <algorithm>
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

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Placement {
    Area window;
    uint32_t partial[12] = {};
};

// The window and its reservation along `edge` of `area`, on a root window of `root`'s size.
bool place(const std::string& edge, int thickness, const Area& area, const Area& root,
           Placement& out) {
    out = Placement{};
    uint32_t* p = out.partial;
    const auto u = [](int value) { return static_cast<uint32_t>(value); };
    const int right = area.x + area.width;
    const int bottom = area.y + area.height;
    if (edge == "bottom") {
        out.window = {area.x, bottom - thickness, area.width, thickness};
        p[3] = u(root.height - bottom + thickness), p[10] = u(area.x), p[11] = u(right - 1);
    } else if (edge == "top") {
        out.window = {area.x, area.y, area.width, thickness};
        p[2] = u(area.y + thickness), p[8] = u(area.x), p[9] = u(right - 1);
    } else if (edge == "left") {
        out.window = {area.x, area.y, thickness, area.height};
        p[0] = u(area.x + thickness), p[4] = u(area.y), p[5] = u(bottom - 1);
    } else if (edge == "right") {
        out.window = {right - thickness, area.y, thickness, area.height};
        p[1] = u(root.width - right + thickness), p[6] = u(area.y), p[7] = u(bottom - 1);
    } else {
        return false;
    }
    return thickness > 0 && thickness < std::min(area.width, area.height) && area.x >= 0 &&
           area.y >= 0 && right <= root.width && bottom <= root.height;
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
    if (argc != 3 && argc != 7) {
        std::fprintf(stderr, "usage: dock-window bottom|left|right|top THICKNESS [X Y W H]\n");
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
    const Area root{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    const Area area = argc == 7 ? Area{std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                       std::atoi(argv[6])}
                                : root;
    Placement placement;
    if (!place(argv[1], std::atoi(argv[2]), area, root, placement)) {
        std::fprintf(stderr, "dock-window: no such edge or thickness\n");
        return 2;
    }
    const xcb_atom_t partial = intern(connection, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t plain = intern(connection, "_NET_WM_STRUT");
    const xcb_atom_t type = intern(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = intern(connection, "_NET_WM_WINDOW_TYPE_DOCK");

    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(
        connection, XCB_COPY_FROM_PARENT, window, screen->root,
        static_cast<int16_t>(placement.window.x), static_cast<int16_t>(placement.window.y),
        static_cast<uint16_t>(placement.window.width),
        static_cast<uint16_t>(placement.window.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, type, XCB_ATOM_ATOM, 32, 1,
                        &dock);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, 11, "dock-window");
    // Where it asked to be, as a user would place it: window managers place others themselves.
    uint32_t sizeHints[18] = {1 | 2 | 4 | 8};  // USPosition, USSize, PPosition, PSize
    sizeHints[1] = static_cast<uint32_t>(placement.window.x);
    sizeHints[2] = static_cast<uint32_t>(placement.window.y);
    sizeHints[3] = static_cast<uint32_t>(placement.window.width);
    sizeHints[4] = static_cast<uint32_t>(placement.window.height);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizeHints);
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
            if (!place(edge, thickness, area, root, next)) {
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
