/*
 * Hands out the application chooser through the service context and makes the dialog-based one its
 * implementation.
 */
#include "shell/AppChooser.h"

#include "platform/ServiceContext.h"
#include "shell/AppChooserDialog.h"

namespace pellora {

AppChooser& AppChooser::shared() {
    return ServiceContext::current().get<AppChooser>();
}

std::unique_ptr<AppChooser> AppChooser::create(ServiceContext&) {
    return std::make_unique<DialogAppChooser>();
}

}  // namespace pellora
