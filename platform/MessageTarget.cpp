/*
 * Creates message targets through a replaceable factory guarded by a mutex, and falls back to a
 * pump target when no factory is set or the factory returns null.
 */
#include "platform/MessageTarget.h"

#include <mutex>

#include "platform/PumpMessageTarget.h"

namespace {

std::mutex& FactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

MessageTargetFactory& Factory() {
    static MessageTargetFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<CMessageTarget> CreateMessageTarget() {
    MessageTargetFactory factory;
    {
        // Copied under the lock but called after its release, so a factory that calls
        // SetMessageTargetFactory does not deadlock.
        std::lock_guard lock(FactoryMutex());
        factory = Factory();
    }
    if (factory) {
        if (auto target = factory()) {
            return target;
        }
    }
    return std::make_unique<CPumpMessageTarget>();
}

void SetMessageTargetFactory(MessageTargetFactory factory) {
    std::lock_guard lock(FactoryMutex());
    Factory() = std::move(factory);
}
