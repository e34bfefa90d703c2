#pragma once
// A private folder of a fresh name in the temporary folder ("<prefix>-XXXXXX"),
// removed with everything in it when the object goes. The tests and the benchmarks
// share it: parallel test processes never meet in one folder, and nothing is left
// behind in /tmp.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace testfakes {

class ScratchFolder {
public:
    // Throws std::system_error when no folder can be made, so that no caller ever
    // writes beside an empty path.
    explicit ScratchFolder(std::string_view prefix = "corvexa-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "cannot make a folder like " + pattern);
        path_ = pattern;
    }
    ~ScratchFolder() { remove(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder without a trailing '/'.
    const std::string& path() const { return path_; }
    // The folder with a trailing '/', for the callers that append file names.
    std::string slashed() const { return path_ + "/"; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
    std::filesystem::path fsPath() const { return std::filesystem::path(path_); }

    // Removes the folder now. A test may have taken the owner's rights from it or from
    // a folder inside to provoke a failed write: they are given back first.
    void remove()
    {
        if (path_.empty())
            return;
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code ignored;
            if (it->is_directory(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        ec.clear();
        fs::remove_all(path_, ec);
        path_.clear();
    }

private:
    std::string path_;
};

} // namespace testfakes
