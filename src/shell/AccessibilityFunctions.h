#pragma once

#include <QString>

#include <sys/types.h>

namespace pellora {

// The standard-defaults key that records that the accessibility notice was shown.
inline const QString didPromptAccessibilityKey = QStringLiteral("didPromptAccessibility");

// Restores the minimised windows of the process `pid`, in window-list order. A window that
// refuses stays as it is and the others are still restored. Main thread.
void unminimizeAllWindows(pid_t pid);

// The first time ever for this user: records that it asked, then, when the windows of other
// applications cannot be driven in this session, shows the accessibility notice. Later calls do
// nothing. Main thread.
void promptForAccessibilityOnce();

}  // namespace pellora
