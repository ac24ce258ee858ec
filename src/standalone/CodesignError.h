#pragma once

#include <QString>

#include <cstdint>

namespace pellora {

// A failure of the bundle signing tool.
struct CodesignError {
    enum class Kind { toolMissing, failed, verifyFailed };

    Kind kind = Kind::failed;
    // toolMissing: the tool's path.
    QString path;
    // failed, verifyFailed: the tool's exit status and its output.
    std::int32_t status = 0;
    QString output;

    static CodesignError toolMissing(QString path) { return {Kind::toolMissing, path, 0, {}}; }
    static CodesignError failed(std::int32_t status, QString output) {
        return {Kind::failed, {}, status, std::move(output)};
    }
    static CodesignError verifyFailed(std::int32_t status, QString output) {
        return {Kind::verifyFailed, {}, status, std::move(output)};
    }

    QString description() const;

    bool operator==(const CodesignError&) const = default;
};

}  // namespace pellora
