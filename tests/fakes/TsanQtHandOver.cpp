// Linked into the test programs of the ThreadSanitizer build (CORVEXA_TSAN).
// Qt's libraries are not instrumented, so ThreadSanitizer cannot see that a call
// queued by one thread (QMetaObject::invokeMethod with a functor) runs on another
// thread only after it was queued: every object handed over so would be reported,
// and a suppression of the delivery stacks would hide every handler's races. Here
// each queued call is wrapped: queuing releases the wrapper, running it (or
// dropping it) acquires it first, and running it releases it again for the thread
// that drops it last. What a thread wrote before it queued the call is
// ordered before the call; what it touches after queuing is still checked.
//
// QMetaObject::invokeMethodImpl is defined here, in the program, so our code's calls
// bind to it; it passes the wrapped call on to Qt's own definition.

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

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

using InvokeMethodImpl = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);

InvokeMethodImpl qtInvokeMethodImpl()
{
    void* found = ::dlsym(
        RTLD_NEXT, "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    if (found == nullptr) {
        std::fprintf(stderr, "TsanQtHandOver: QMetaObject::invokeMethodImpl not found in Qt\n");
        std::abort();
    }
    return reinterpret_cast<InvokeMethodImpl>(found);
}

} // namespace

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    static const InvokeMethodImpl next = qtInvokeMethodImpl();
    auto* handOver = new HandOver(slot);
    __tsan_release(handOver);
    return next(object, handOver, type, ret);
}
