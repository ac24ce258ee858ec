/*
 * Sends messages to Qt logging categories that are shared by name. Each Log looks its category up
 * once, on construction, and keeps the plain pointer for all later messages.
 */
#include "platform/Log.h"

#include <map>
#include <memory>
#include <mutex>

namespace pellora::platform {

namespace {

// QLoggingCategory keeps a pointer to its name and must outlive its messages: keep one per name
// for the life of the process.
const QLoggingCategory* categoryNamed(const QString& name) {
    static std::mutex mutex;
    // Allocated and never deleted, so categories remain usable while static objects are destroyed
    // at exit.
    static auto* categories =
        new std::map<QString,
                     std::pair<std::unique_ptr<QByteArray>, std::unique_ptr<QLoggingCategory>>>;
    std::lock_guard lock(mutex);
    auto it = categories->find(name);
    if (it == categories->end()) {
        auto bytes = std::make_unique<QByteArray>(name.toUtf8());
        // The category points into the characters of bytes. Moving the unique_ptr into the map
        // leaves that QByteArray where it is, so the pointer stays good.
        auto category = std::make_unique<QLoggingCategory>(bytes->constData());
        it = categories->emplace(name, std::make_pair(std::move(bytes), std::move(category))).first;
    }
    return it->second.second.get();
}

}  // namespace

Log::Log(const QString& subsystem, const QString& category)
    : category_(categoryNamed(subsystem + QLatin1Char('.') + category)) {}

void Log::debug(const QString& message) const {
    // Without noquote(), Qt would put the message in quotes and escape characters in it.
    qCDebug(loggingCategory()).noquote() << message;
}

void Log::info(const QString& message) const {
    qCInfo(loggingCategory()).noquote() << message;
}

void Log::warning(const QString& message) const {
    qCWarning(loggingCategory()).noquote() << message;
}

void Log::error(const QString& message) const {
    qCCritical(loggingCategory()).noquote() << message;
}

}  // namespace pellora::platform
