#pragma once
// The shared record in tests, benchmarks and fuzz targets. A test that builds its own
// record (or the states it uses) hands it to the code under test by reference; the
// core's request helpers and thread entries, which are handed none, reach the record
// the program's start-up registers. useKernel registers a test's own record for
// them, as InitKernelObject does in the program; kernelObject is the record that
// InitKernelObject made when the test ran the program's set-up.

#include <memory>

#include "core/AppKernel.h"

namespace testfakes {

// Registers kernel (nullptr: none) as the record the core reaches.
inline void useKernel(core::AppKernel* kernel) { core::UseKernelObject(kernel); }

// The record made by InitKernelObject; the test has run it successfully.
inline core::AppKernel& kernelObject() { return *core::KernelObject(); }

// A record the test owns, registered for the owner's lifetime.
class OwnedKernel {
public:
    OwnedKernel() : kernel_(std::make_unique<core::AppKernel>()) { useKernel(kernel_.get()); }
    ~OwnedKernel()
    {
        if (core::KernelObject() == kernel_.get())
            useKernel(nullptr);
    }
    OwnedKernel(const OwnedKernel&) = delete;
    OwnedKernel& operator=(const OwnedKernel&) = delete;

    core::AppKernel& operator*() const { return *kernel_; }
    core::AppKernel* operator->() const { return kernel_.get(); }
    core::AppKernel* get() const { return kernel_.get(); }

private:
    std::unique_ptr<core::AppKernel> kernel_;
};

} // namespace testfakes
