// Linked into the test programs of the ThreadSanitizer build (CORVEXA_TSAN).
// Qt's libraries are not instrumented, so ThreadSanitizer cannot see that a call
// queued by one thread (QMetaObject::invokeMethod with a functor) or an event it
// posts (QCoreApplication::postEvent) reaches another thread only after it was
// queued: every object handed over so would be reported, and a suppression of the
// delivery stacks would hide every handler's races.
//
// Queued calls: each one is wrapped: queuing releases the wrapper, running it (or
// dropping it) acquires it first, and running it releases it again for the thread
// that drops it last.
//
// Posted events: posting releases the event; Qt's event-notify callback, which
// runs first in every delivery (before the application's and the receiver's
// filters and handlers), acquires it on the thread it was posted to. The
// delivery is the last step before Qt deletes the event on that thread; an event
// Qt drops undelivered (its receiver went first) is not covered, and its deletion
// would be reported.
//
// What a thread wrote before it queued the call or posted the event is ordered
// before the call or the handling; what it touches after that is still checked.
//
// QMetaObject::invokeMethodImpl and QCoreApplication::postEvent are defined here,
// in the program, so our code's calls bind to them; they pass the call on to Qt's
// own definitions.

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <QCoreApplication>
#include <QObject>

#include <cstdio>
#include <cstdlib>

namespace {

class HandOver : public QtPrivate::QSlotObjectBase {
public:
    explicit HandOver(QtPrivate::QSlotObjectBase* call) : QSlotObjectBase(&impl), call_(call) {}

private:
    static void impl(int which, QSlotObjectBase* self, QObject* receiver, void** args, bool* ret)
    {
        auto* handOver = static_cast<HandOver*>(self);
        __tsan_acquire(handOver);
        switch (which) {
        case Destroy:
            handOver->call_->destroyIfLastRef();
            delete handOver;
            break;
        case Call: handOver->call_->call(receiver, args); break;
        case Compare:
            if (ret != nullptr)
                *ret = handOver->call_->compare(args);
            break;
        default: break;
        }
        // Qt drops its references in its own code: whichever thread drops the
        // last one destroys the call after this one has run it.
        if (which != Destroy)
            __tsan_release(handOver);
    }

    QtPrivate::QSlotObjectBase* call_;
};

// Qt's own definition of a function this file defines too.
void* qtDefinition(const char* mangledName, const char* name)
{
    void* found = ::dlsym(RTLD_NEXT, mangledName);
    if (found == nullptr) {
        std::fprintf(stderr, "TsanQtHandOver: %s not found in Qt\n", name);
        std::abort();
    }
    return found;
}

using InvokeMethodImpl = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
using PostEvent = void (*)(QObject*, QEvent*, int);

// Called with {receiver, event, result} before each delivery; Qt goes on with it.
bool acquireDeliveredEvent(void** delivery)
{
    __tsan_acquire(delivery[1]);
    return false;
}

[[maybe_unused]] const bool kDeliveryAcquireRegistered =
    QInternal::registerCallback(QInternal::EventNotifyCallback, acquireDeliveredEvent);

} // namespace

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    static const auto next = reinterpret_cast<InvokeMethodImpl>(qtDefinition(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv",
        "QMetaObject::invokeMethodImpl"));
    auto* handOver = new HandOver(slot);
    __tsan_release(handOver);
    return next(object, handOver, type, ret);
}

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    static const auto next = reinterpret_cast<PostEvent>(
        qtDefinition("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi", "QCoreApplication::postEvent"));
    __tsan_release(event);
    next(receiver, event, priority);
}
