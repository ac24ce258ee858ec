#pragma once

#include <QLoggingCategory>
#include <QString>

namespace pellora::platform {

// A logger with a subsystem and a category, routed through QLoggingCategory
// ("<subsystem>.<category>"), so the usual QT_LOGGING_RULES filter it.
class Log {
public:
    Log(const QString& subsystem, const QString& category);

    const QLoggingCategory& loggingCategory() const { return *category_; }

    void debug(const QString& message) const;
    void info(const QString& message) const;
    void warning(const QString& message) const;
    void error(const QString& message) const;

private:
    const QLoggingCategory* category_;
};

}  // namespace pellora::platform
