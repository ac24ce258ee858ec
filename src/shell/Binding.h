#pragma once

#include <functional>

namespace pellora {

// A value that its owner keeps and a view reads and writes (an editor's draft field, a form's
// text).
template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};

}  // namespace pellora
