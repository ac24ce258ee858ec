#pragma once

#include "platform/FileLocations.h"

namespace pellora::test {

// Standard folders a test chooses. Built from a root folder, every path lies under it
// (home, data, config and tmp, with home/Applications); each can then be set on its own.
// Nothing is created on disk.
class FakeFileLocations : public platform::FileLocations {
public:
    explicit FakeFileLocations(const QString& root);

    QString applicationSupportDirectory() const override { return applicationSupport_; }
    QString applicationsDirectory() const override { return applications_; }
    QString temporaryDirectory() const override { return temporary_; }
    QString configurationDirectory() const override { return configuration_; }
    QString homeDirectory() const override { return home_; }

    void setApplicationSupportDirectory(const QString& path) { applicationSupport_ = path; }
    void setApplicationsDirectory(const QString& path) { applications_ = path; }
    void setTemporaryDirectory(const QString& path) { temporary_ = path; }
    void setConfigurationDirectory(const QString& path) { configuration_ = path; }
    void setHomeDirectory(const QString& path) { home_ = path; }

private:
    QString applicationSupport_;
    QString applications_;
    QString temporary_;
    QString configuration_;
    QString home_;
};

}  // namespace pellora::test
