#pragma once

#include <QString>

// The texts that read differently on Linux than they were first written for macOS, each beside
// its original wording, so that a reviewer can see every departure in one place. Every other
// text of the program is used as first written. Key glyphs are spelled out by KeyNames::adapt.
namespace pellora::adaptedTexts {

struct AdaptedText {
    const char* original;
    const char* text;

    QString toString() const { return QString::fromUtf8(text); }
};

// Application tiles and the toolbar.
inline constexpr AdaptedText showInFiles{"Show in Finder", "Show in Files"};
inline constexpr AdaptedText forceQuitHint{"\u2318 + Click = Force Quit",
                                           "Ctrl + Click = Force Quit"};
inline constexpr AdaptedText gracefulQuitHint{"\u2325 + Click = Graceful Quit",
                                              "Alt + Click = Graceful Quit"};

// The Dock menu as desktop actions, which cannot nest: a group entry takes its group's title.
// %1 is the group's "<emoji> <name>", %2 "Open All", "Hide All" or "Quit All".
inline constexpr AdaptedText dockGroupActionTitle{"%1 \u25B8 %2", "%1: %2"};
// An agent's own entry in place of the Dock's Quit.
inline constexpr AdaptedText dockQuitAgent{"Quit", "Quit %1"};

// The standalone builder.
inline constexpr AdaptedText toolMissingSuffix{" is missing or not executable on this Mac",
                                               " is missing or not executable on your computer"};
inline constexpr AdaptedText signingFailed{
    "macOS requires every app to be code-signed, and the signing step failed on this Mac, so "
    "nothing was installed.",
    "Pellora signs every app it builds, and the signing step failed on this computer, so nothing "
    "was installed."};
inline constexpr AdaptedText reportSystemLabel{"macOS: ", "OS: "};

// The group editor.
inline constexpr AdaptedText dropHint{
    "Drag apps from the /Applications folder in Finder, or from the Dock. Or tap + to pick one.",
    "Drag apps from Files (a .desktop file or an .app folder) or from an app menu that lets you "
    "drag them. Or tap + to pick one."};

// The settings panes.
inline constexpr AdaptedText themeSystemHint{"Follows your macOS appearance setting",
                                             "Follows your computer's appearance setting"};
inline constexpr AdaptedText backupLocal{"Stored on this Mac only", "Stored on this computer only"};
inline constexpr AdaptedText backupExplanation{
    "Groups live in Application Support \u2014 nothing is synced to the cloud. To move your setup, "
    "export here and import on the other Mac.",
    "Groups live in your data folder \u2014 nothing is synced to the cloud. To move your setup, "
    "export here and import on the other computer."};
inline constexpr AdaptedText actionsSubtitle{"Control groups with your voice",
                                             "Control groups from outside Pellora"};
// The group's name goes between the two.
inline constexpr AdaptedText actionsExplanationLead{
    "Say \u201CHey Siri\u201D, then any phrase below. \u201C",
    "On this computer the actions run from a terminal, a launcher or a keyboard shortcut: Pellora "
    "--launch-group, --quit-group or --show-group with a group's name. \u201C"};
inline constexpr AdaptedText actionsExplanationTail{
    "\u201D stands for any of your group names \u2014 Siri learns them automatically, including "
    "after renames. Phrase recognition can vary with macOS version and Siri settings.",
    "\u201D stands for any of your group names \u2014 Pellora finds them by name, including after "
    "renames."};
inline constexpr AdaptedText actionsSearch{
    "These actions also appear in Spotlight and the Shortcuts app, where you can wrap them in "
    "your own shortcut with any trigger phrase.",
    "These actions are also offered over D-Bus (com.ostrel.pellora.Groups1), so your own scripts "
    "and shortcuts can run them with any trigger."};
inline constexpr AdaptedText statisticsExplanation{
    "Sends your app version, macOS version, and a random installation ID when checking for "
    "updates, so we can count how many Macs use the app. No personal data or IP address.",
    "Sends your app version, system version, and a random installation ID when checking for "
    "updates, so we can count how many computers use the app. No personal data or IP address."};

}  // namespace pellora::adaptedTexts
