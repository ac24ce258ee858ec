#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "support/ScopedEnvironment.h"

namespace pellora::test {

// Points HOME and every XDG_* folder at fresh 0700 folders for its lifetime, and puts the
// previous values back afterwards.
class TemporaryHome {
public:
    TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString root() const { return dir_.path(); }
    QString home() const;
    QString configHome() const;
    QString dataHome() const;
    QString cacheHome() const;
    QString runtimeDir() const;
    // A path inside the home folder.
    QString path(const QString& relative) const;

private:
    QTemporaryDir dir_;
    ScopedEnvironment environment_;
};

}  // namespace pellora::test
