#pragma once

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace pellora {

class ServiceContext;

// Lets the user pick applications to add to a group, without blocking: the call returns at
// once and the answer comes later. Main thread.
class AppChooser {
public:
    // Whether the user confirmed, and the locations of what was chosen (desktop files, bundle
    // folders), in the order shown.
    using Completion = std::function<void(bool accepted, const QList<QUrl>& urls)>;

    virtual ~AppChooser() = default;

    // Opens the chooser over `parent`'s window. `completion` runs once, unless `parent` is
    // destroyed first.
    virtual void choose(QWidget* parent, Completion completion) = 0;

    static AppChooser& shared();
    static std::unique_ptr<AppChooser> create(ServiceContext& context);
};

}  // namespace pellora
