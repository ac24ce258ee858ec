/*
 * Opens the shared suite through the center and hands out one reference to it, or to the standard
 * defaults.
 */
#include "store/SharedDefaults.h"

#include "platform/ServiceContext.h"

namespace pellora {

// The declaration order matters: suite_ is set before defaults_ tests it, and then keeps the
// target alive.
SharedDefaults::SharedDefaults(platform::UserDefaultsCenter& center)
    : suite_(center.suite(sharedSuiteName)),
      defaults_(suite_ ? suite_.get() : &center.standard()) {}

std::unique_ptr<SharedDefaults> SharedDefaults::create(ServiceContext& context) {
    return std::make_unique<SharedDefaults>(context.get<platform::UserDefaultsCenter>());
}

platform::UserDefaults& sharedDefaults() {
    return ServiceContext::current().get<SharedDefaults>().defaults();
}

}  // namespace pellora
