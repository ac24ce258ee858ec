#pragma once

#include <QString>
#include <QStringList>

#include <gio/gdesktopappinfo.h>

namespace pellora::test {

// The program and arguments a desktop starts for the entry, as GLib reads its Exec= line.
inline QStringList commandOf(GDesktopAppInfo* info) {
    QStringList command;
    gint count = 0;
    gchar** argv = nullptr;
    if (g_shell_parse_argv(g_app_info_get_commandline(G_APP_INFO(info)), &count, &argv, nullptr)) {
        for (gint i = 0; i < count; ++i) {
            command.append(QString::fromUtf8(argv[i]));
        }
        g_strfreev(argv);
    }
    return command;
}

}  // namespace pellora::test
