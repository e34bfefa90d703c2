#pragma once
// A scratch program folder (with its Desktop folder, made) for one test, the
// program's pauses scaled down (its time-outs stay as in production: a test of a
// time-out path shrinks them itself), and the process-wide core state (trace log,
// the record InitKernelObject made, the time scales) reset afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/AppKernel.h"
#include "core/Timing.h"
#include "core/TraceLog.h"
#include "fakes/ScratchFolder.h"

class CoreTestEnvironment {
public:
    explicit CoreTestEnvironment(double pauseScale = 0.01)
    {
        programFolder_ = folder_.slashed();
        desktop_ = folder_.file("Desktop/");
        std::filesystem::create_directory(desktop_); // a desktop folder is used only when it exists
        ::setenv("CORVEXA_PROGRAM_DIR", folder_.path().c_str(), 1);
        ::setenv("XDG_DESKTOP_DIR", desktop_.c_str(), 1);
        core::timing::setPauseScale(pauseScale);
    }
    ~CoreTestEnvironment()
    {
        core::TraceLogClose();
        core::DeleteKernelObject();
        core::timing::setPauseScale(1.0);
        core::timing::setTimeOutScale(1.0);
        ::unsetenv("CORVEXA_PROGRAM_DIR");
        ::unsetenv("XDG_DESKTOP_DIR");
    }
    CoreTestEnvironment(const CoreTestEnvironment&) = delete;
    CoreTestEnvironment& operator=(const CoreTestEnvironment&) = delete;

    // Ends with '/'.
    const std::string& programFolder() const { return programFolder_; }
    const std::string& desktopFolder() const { return desktop_; }
    std::string path(const std::string& name) const { return programFolder_ + name; }

    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void writeFile(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }

private:
    testfakes::ScratchFolder folder_{"corvexa-core"}; // removed after the destructor's body
    std::string programFolder_;
    std::string desktop_;
};
