// Test helper: a fresh empty folder for the running test, named after the
// test and the process so that tests running side by side never share one,
// and removed with everything in it when the object goes, whatever
// permissions the test left on the files in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace tessaly::testing {

class TempFolder {
  public:
    explicit TempFolder(std::string_view Prefix) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path() /
               (std::string(Prefix) + "-" + std::to_string(::getpid()) + "-" +
                (info ? info->name() : "setup"));
        remove();
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { remove(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path; }

    // Writes Text to the file Name of the folder (creating the folders on its
    // way) and returns its path.
    std::filesystem::path Write(const std::string& Name, const std::string& Text) const {
        const std::filesystem::path p = path / Name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << Text;
        return p;
    }

  private:
    void remove() const {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto& e : fs::recursive_directory_iterator(path, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }

    std::filesystem::path path;
};

} // namespace tessaly::testing
