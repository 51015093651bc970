// The version resource that Windows shows in the file's properties.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library.h"

namespace vorn {
namespace test_support {
namespace {

// Finds the file behind the loaded module, reads its version resource into a buffer, and compares
// the numeric block and then the strings with the header's version macros.
TEST(VersionResource, NamesTheProductAndItsVersion) {
  Library library;
  ASSERT_TRUE(library.loaded());
  char path[MAX_PATH];
  ASSERT_NE(0u, GetModuleFileNameA(library.module(), path, sizeof path));
  DWORD ignored;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  ASSERT_NE(0u, size) << path;
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, info.data()));

  // VerQueryValueA returns a pointer into info, so the buffer must outlive it.
  VS_FIXEDFILEINFO* fixed;
  UINT length;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG takes the low word first: major goes in the high word, minor in the low one, so 1.2
  // would be 0x00010002.
  EXPECT_EQ(static_cast<DWORD>(MAKELONG(VORN_UTILS_VERSION_MINOR, VORN_UTILS_VERSION_MAJOR)),
            fixed->dwFileVersionMS);
  EXPECT_EQ(static_cast<DWORD>(MAKELONG(0, VORN_UTILS_VERSION_PATCH)), fixed->dwFileVersionLS);
  EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);

  auto text = [&](const char* key) {
    char* value;
    UINT n;
    const std::string query = std::string("\\StringFileInfo\\040904b0\\") + key;
    if (!VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &n)) {
      // A missing key yields this marker, so the comparisons below fail with a readable value.
      return std::string("<missing>");
    }
    return std::string(value);
  };
  EXPECT_EQ("VORN_Utils", text("ProductName"));
  EXPECT_EQ(VORN_UTILS_VERSION_STRING, text("FileVersion"));
  EXPECT_EQ(VORN_UTILS_VERSION_STRING, text("ProductVersion"));
  EXPECT_EQ("VORN_Utils.dll", text("OriginalFilename"));
  // Only the presence of a description is required, not its wording.
  EXPECT_NE("<missing>", text("FileDescription"));
}

}  // namespace
}  // namespace test_support
}  // namespace vorn
