#pragma once
// Shared by the maintenance tests: a kernel whose settings point at the simulator,
// a scratch folder, and small file helpers.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/AppKernel.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "fakes/DevSim.h"
#include "fakes/ScratchFolder.h"
#include "tests/fakes/KernelRecord.h"

namespace maintenancetest {

// The maintenance tests' own scratch folder.
class ScratchFolder : public testfakes::ScratchFolder {
public:
    ScratchFolder() : testfakes::ScratchFolder("corvexa-maint") {}
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// The kernel the device requests read their server and port from.
class SimKernel {
public:
    explicit SimKernel(std::vector<std::string> args) : sim(std::move(args))
    {
        kernel_ = std::make_unique<core::AppKernel>();
        testfakes::useKernel(kernel_.get());
        kernel_->m_Settings.m_strServerName.set("127.0.0.1");
        kernel_->m_Settings.m_wWebPort.store(sim.port());
        core::SetHostHeaderText("127.0.0.1");
        core::g_szCookie.clear();
    }
    ~SimKernel()
    {
        core::SetHostHeaderText("");
        testfakes::useKernel(nullptr);
    }
    core::AppKernel& kernel() { return *kernel_; }

    testfakes::DevSim sim;

private:
    std::unique_ptr<core::AppKernel> kernel_;
};

} // namespace maintenancetest
