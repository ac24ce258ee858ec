#pragma once

#include "platform/FileLocations.h"

namespace pellora::platform {

// The XDG base folders, read from the environment at every call.
class XdgFileLocations : public FileLocations {
public:
    QString applicationSupportDirectory() const override;
    QString applicationsDirectory() const override;
    QString temporaryDirectory() const override;
    QString configurationDirectory() const override;
    QString homeDirectory() const override;
};

}  // namespace pellora::platform
