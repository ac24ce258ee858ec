/*
 * The first change to a name stores its earlier value in a map, and the destructor writes that map
 * back.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>

namespace pellora::test {

// Sets or unsets environment variables for its lifetime and puts the previous values back.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name.constData(), *value);
            } else {
                qunsetenv(name.constData());
            }
        }
    }

    void set(const char* name, const std::optional<QString>& value) {
        // Later changes to a name leave its record alone: going from a to b to c still restores a.
        // A nullopt record means the variable was unset, which differs from set but empty, so the
        // destructor removes it again.
        if (!saved_.count(name)) {
            saved_[name] =
                qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        }
        if (value) {
            qputenv(name, QFile::encodeName(*value));
        } else {
            qunsetenv(name);
        }
    }

private:
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

}  // namespace pellora::test
