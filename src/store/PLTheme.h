#pragma once

#include "platform/ColorScheme.h"

#include <QColor>
#include <QMetaType>

namespace pellora {

// The colour palette of the panel views: one of four fixed presets, by scheme and style.
struct PLTheme {
    // A background: a flat colour, or the translucent blurred material of the glassy style.
    struct Fill {
        enum class Kind { color, ultraThinMaterial };
        Kind kind = Kind::color;
        QColor color;  // only for Kind::color

        bool isMaterial() const { return kind == Kind::ultraThinMaterial; }
        bool operator==(const Fill&) const = default;
    };
    // The shadow under the selected row.
    struct Shadow {
        QColor color;
        double radius = 0;
        double y = 0;

        bool operator==(const Shadow&) const = default;
    };

    QColor text;
    QColor text2;
    QColor text3;
    Fill panelBG;
    QColor sidebarBG;
    QColor selBG;
    QColor hoverBG;
    QColor hairline;
    QColor kbd;
    QColor toolHover;
    QColor border;
    Shadow selShadow;

    bool operator==(const PLTheme&) const = default;

    static const PLTheme& lightSolid();
    static const PLTheme& darkSolid();
    static const PLTheme& lightGlassy();
    static const PLTheme& darkGlassy();
    // The same in every preset.
    static const QColor& accent();

    static const PLTheme& resolved(platform::ColorScheme scheme, bool glassy);
};

}  // namespace pellora

Q_DECLARE_METATYPE(pellora::PLTheme)
