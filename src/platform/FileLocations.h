#pragma once

#include <QString>

#include <memory>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

// The user's standard folders. Paths are absolute and read from the environment at each call.
class FileLocations {
public:
    virtual ~FileLocations() = default;

    // Where programs keep their own data ($XDG_DATA_HOME, else ~/.local/share).
    virtual QString applicationSupportDirectory() const = 0;
    // The user's own applications folder (~/Applications).
    virtual QString applicationsDirectory() const = 0;
    // The folder for short-lived files.
    virtual QString temporaryDirectory() const = 0;
    // The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
    virtual QString configurationDirectory() const = 0;
    // The user's home folder.
    virtual QString homeDirectory() const = 0;

    static FileLocations& shared();
    static std::unique_ptr<FileLocations> create(ServiceContext& context);
};

}  // namespace pellora::platform
