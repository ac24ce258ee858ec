/*
 * Holds the four fixed palettes and picks one by colour scheme and style. Each preset starts from
 * lightPalette() or darkPalette(), which set the text colours, kbd and the panel background, and
 * then fills in the remaining fields itself. A preset is built on its first call and kept in a
 * function-local static, so the returned references stay valid and later calls cost no rebuilding.
 */
#include "store/PLTheme.h"

namespace pellora {

namespace {

// The channels run from 0 to 255, the opacity from 0 (clear) to 1 (opaque).
QColor rgb(int red, int green, int blue, double opacity = 1) {
    QColor color(red, green, blue);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor black(double opacity) {
    return rgb(0, 0, 0, opacity);
}

QColor white(double opacity = 1) {
    return rgb(255, 255, 255, opacity);
}

PLTheme::Fill colorFill(QColor color) {
    return {PLTheme::Fill::Kind::color, color};
}

PLTheme::Fill material() {
    // The colour stays a default QColor, so two material fills compare equal.
    return {PLTheme::Fill::Kind::ultraThinMaterial, {}};
}

// Leaves sidebarBG, selBG, hoverBG, hairline, toolHover, border and selShadow unset. A preset must
// assign them all, since a default QColor is invalid.
PLTheme lightPalette(PLTheme::Fill panelBG) {
    PLTheme theme;
    theme.text = rgb(29, 29, 31);
    theme.text2 = rgb(60, 60, 67, 0.62);
    theme.text3 = rgb(60, 60, 67, 0.4);
    theme.panelBG = panelBG;
    theme.kbd = rgb(60, 60, 67, 0.4);
    return theme;
}

PLTheme darkPalette(PLTheme::Fill panelBG) {
    PLTheme theme;
    theme.text = white();
    theme.text2 = rgb(235, 235, 245, 0.6);
    theme.text3 = rgb(235, 235, 245, 0.32);
    theme.panelBG = panelBG;
    theme.kbd = rgb(235, 235, 245, 0.34);
    return theme;
}

}  // namespace

const PLTheme& PLTheme::lightSolid() {
    static const PLTheme theme = [] {
        PLTheme t = lightPalette(colorFill(rgb(236, 234, 238)));
        t.sidebarBG = black(0.018);
        t.selBG = white();
        t.hoverBG = black(0.05);
        t.hairline = black(0.08);
        t.toolHover = black(0.06);
        t.border = black(0.1);
        // The order is colour, radius, y offset.
        t.selShadow = {black(0.16), 1.25, 1};
        return t;
    }();
    return theme;
}

const PLTheme& PLTheme::darkSolid() {
    static const PLTheme theme = [] {
        PLTheme t = darkPalette(colorFill(rgb(43, 43, 46)));
        t.sidebarBG = black(0.16);
        t.selBG = white(0.13);
        t.hoverBG = white(0.07);
        t.hairline = white(0.09);
        t.toolHover = white(0.08);
        t.border = white(0.1);
        // The dark presets keep a faint white shadow colour but with zero radius and offset.
        t.selShadow = {white(0.07), 0, 0};
        return t;
    }();
    return theme;
}

const PLTheme& PLTheme::lightGlassy() {
    static const PLTheme theme = [] {
        PLTheme t = lightPalette(material());
        t.sidebarBG = black(0.015);
        // Translucent here, where the solid light preset uses opaque white.
        t.selBG = white(0.55);
        t.hoverBG = black(0.04);
        t.hairline = black(0.06);
        t.toolHover = black(0.04);
        t.border = black(0.07);
        t.selShadow = {black(0.12), 1.25, 1};
        return t;
    }();
    return theme;
}

const PLTheme& PLTheme::darkGlassy() {
    static const PLTheme theme = [] {
        PLTheme t = darkPalette(material());
        t.sidebarBG = black(0.08);
        t.selBG = white(0.1);
        t.hoverBG = white(0.06);
        t.hairline = white(0.07);
        t.toolHover = white(0.06);
        t.border = white(0.08);
        t.selShadow = {white(0.05), 0, 0};
        return t;
    }();
    return theme;
}

const QColor& PLTheme::accent() {
    static const QColor color = rgb(122, 90, 245);
    return color;
}

const PLTheme& PLTheme::resolved(platform::ColorScheme scheme, bool glassy) {
    // Any scheme other than dark gets a light palette.
    if (scheme == platform::ColorScheme::dark) {
        return glassy ? darkGlassy() : darkSolid();
    }
    return glassy ? lightGlassy() : lightSolid();
}

}  // namespace pellora
