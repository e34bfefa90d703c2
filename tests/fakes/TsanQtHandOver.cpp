// Linked into the test programs of the ThreadSanitizer build (CORVEXA_TSAN).
// Qt's libraries are not instrumented, so ThreadSanitizer cannot see that an event
// posted by one thread reaches its receiver on another thread only after the post:
// every object handed over by a posted event or a queued call would be reported,
// and a suppression of the delivery stacks would hide every handler's races. Here
// each post from our code releases its receiver (a queued signal: one shared sync
// object) and each delivery acquires it first. What a thread wrote before it posted
// is ordered before the handler; what it touches after the post is still checked.
//
// The posting functions are defined here, in the program, so our code's calls bind
// to them; they pass the call on to Qt's own definitions.

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <QCoreApplication>
#include <QObject>

#include <cstdio>
#include <cstdlib>

namespace {

char g_queuedSignals; // a queued signal's receivers are not known where it is emitted

template <class F>
F qtDefinition(const char* symbol)
{
    void* found = ::dlsym(RTLD_NEXT, symbol);
    if (found == nullptr) {
        std::fprintf(stderr, "TsanQtHandOver: %s not found in Qt\n", symbol);
        std::abort();
    }
    return reinterpret_cast<F>(found);
}

// QCoreApplication::notifyInternal2 calls it before every delivery; false lets the
// delivery go on.
bool beforeDelivery(void** data)
{
    if (data != nullptr && data[0] != nullptr)
        __tsan_acquire(data[0]);
    __tsan_acquire(&g_queuedSignals);
    return false;
}

const bool g_registered = QInternal::registerCallback(QInternal::EventNotifyCallback, beforeDelivery);

} // namespace

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    static const auto next =
        qtDefinition<void (*)(QObject*, QEvent*, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    if (receiver != nullptr)
        __tsan_release(receiver);
    next(receiver, event, priority);
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    static const auto next = qtDefinition<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    if (object != nullptr)
        __tsan_release(object);
    return next(object, slot, type, ret);
}

void QMetaObject::activate(QObject* sender, const QMetaObject* meta, int localSignalIndex, void** argv)
{
    static const auto next =
        qtDefinition<void (*)(QObject*, const QMetaObject*, int, void**)>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_release(&g_queuedSignals);
    next(sender, meta, localSignalIndex, argv);
}
