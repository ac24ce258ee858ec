#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <vector>

namespace pellora {

// How shared services find their instance, and how tests replace them.
//
// `Foo::shared()` is `ServiceContext::current().get<Foo>()`. The first get<Foo>() builds the
// instance with the static `Foo::create(ServiceContext&)`, which takes whatever it needs from
// the same context (so a service built inside a test context uses that context's fakes).
// Platform interfaces declare `create` in their header and define it with their Linux form.
//
// The process's context is made on first use and lives until exit. A test opens a
// ScopedServiceContext: it becomes current, the test may install<T>() fakes or real forms
// rooted in a temporary home before anything asks for them, and when the scope ends every
// instance it built is destroyed in reverse order of creation and the previous context is
// current again. Nothing else holds a service statically, so nothing outlives a test.
class ServiceContext {
public:
    ServiceContext() = default;
    ~ServiceContext();
    ServiceContext(const ServiceContext&) = delete;
    ServiceContext& operator=(const ServiceContext&) = delete;

    static ServiceContext& current();

    // The instance of T, built on first use.
    template <class T>
    T& get() {
        std::lock_guard lock(mutex_);
        if (T* existing = findLocked<T>()) {
            return *existing;
        }
        beginCreating(typeid(T));
        std::unique_ptr<T> made = T::create(*this);
        endCreating(typeid(T));
        return storeLocked<T>(std::move(made));
    }

    // Puts an instance in place of the one get<T>() would build. Replaces an earlier one.
    // T is always named: install<Interface>(std::make_unique<Fake>()), never deduced from the fake.
    template <class T>
    T& install(std::type_identity_t<std::unique_ptr<T>> instance) {
        std::lock_guard lock(mutex_);
        removeLocked(typeid(T));
        return storeLocked<T>(std::move(instance));
    }

    // The instance of T when one exists already; never builds.
    template <class T>
    T* find() {
        std::lock_guard lock(mutex_);
        return findLocked<T>();
    }

private:
    friend class ScopedServiceContext;

    struct Entry {
        std::type_index type;
        void* object;
        std::function<void()> destroy;
    };

    template <class T>
    T* findLocked() {
        for (const Entry& entry : entries_) {
            if (entry.type == std::type_index(typeid(T))) {
                return static_cast<T*>(entry.object);
            }
        }
        return nullptr;
    }

    template <class T>
    T& storeLocked(std::unique_ptr<T> instance) {
        T* raw = instance.release();
        if constexpr (std::is_base_of_v<QObject, T>) {
            // A service first asked for on a worker thread still belongs to the main thread.
            if (QCoreApplication* app = QCoreApplication::instance();
                app && raw->thread() != app->thread() && raw->parent() == nullptr) {
                raw->moveToThread(app->thread());
            }
        }
        entries_.push_back(Entry{std::type_index(typeid(T)), raw, [raw] { delete raw; }});
        return *raw;
    }

    void clear();
    void removeLocked(std::type_index type);
    void beginCreating(std::type_index type);
    void endCreating(std::type_index type);

    std::recursive_mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<std::type_index> creating_;
    ServiceContext* previous_ = nullptr;
};

// Makes a fresh context current for its lifetime (tests).
class ScopedServiceContext {
public:
    ScopedServiceContext();
    ~ScopedServiceContext();
    ScopedServiceContext(const ScopedServiceContext&) = delete;
    ScopedServiceContext& operator=(const ScopedServiceContext&) = delete;

    ServiceContext& context() { return context_; }
    template <class T>
    T& install(std::type_identity_t<std::unique_ptr<T>> instance) {
        return context_.install<T>(std::move(instance));
    }
    template <class T>
    T& get() {
        return context_.get<T>();
    }

private:
    ServiceContext context_;
};

}  // namespace pellora
