#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace pellora::bench {

// A temporary home for one benchmark run: HOME and the XDG folders point into it, set before
// anything (GIO above all) first looks at them. The display is taken away, so only what asks
// for it by name reaches one.
class BenchHome {
public:
    BenchHome() : display_(qgetenv("DISPLAY")) {
        for (const char* folder : {"home", "data", "config", "cache", "runtime", "system"}) {
            QDir().mkpath(path(folder));
        }
        // Qt refuses a runtime folder that others may read.
        QFile::setPermissions(path("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", QFile::encodeName(path("home")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(path("cache")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(path("system")));
        qunsetenv("DISPLAY");
    }

    QString path() const { return dir_.path(); }
    QString path(const char* folder) const {
        return dir_.path() + QLatin1Char('/') + QLatin1String(folder);
    }
    // The display the benchmark was started on.
    const QByteArray& display() const { return display_; }

private:
    QTemporaryDir dir_;
    QByteArray display_;
};

}  // namespace pellora::bench
