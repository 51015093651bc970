// The DLL as a host that knows only its name and the header loads it:
// LoadLibrary, GetProcAddress, FreeLibrary.
#ifndef VORN_TESTS_WINDOWS_LIBRARY_H_
#define VORN_TESTS_WINDOWS_LIBRARY_H_

#include <windows.h>

#include <cstdint>

#include "VORN_Utils.h"

namespace vorn {
namespace test_support {

inline constexpr char kModuleName[] = "VORN_Utils.dll";

struct ExportEntry {
  const char* name;
  int ordinal;
  int argument_bytes;  // what a 32-bit callee removes from the stack
};

// The export table a host relies on, written from the library's .def.
inline constexpr ExportEntry kExports[] = {
#include "exports_table.inc"
};

class Library {
 public:
  Library() : module_(LoadLibraryA(kModuleName)) {}
  ~Library() { Unload(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  HMODULE module() const { return module_; }
  bool loaded() const { return module_ != nullptr; }

  const void* Address(const char* name) const {
    return reinterpret_cast<const void*>(GetProcAddress(module_, name));
  }
  const void* Address(int ordinal) const {
    return reinterpret_cast<const void*>(
        GetProcAddress(module_, MAKEINTRESOURCEA(static_cast<WORD>(ordinal))));
  }
  // The export name as a pointer of the header's type, e.g.
  // Get<decltype(&VORN_GetCommand)>("VORN_GetCommand").
  template <typename Fn>
  Fn Get(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }

  // True when FreeLibrary succeeded; the module is then gone.
  bool Unload() {
    if (module_ == nullptr) return false;
    const BOOL freed = FreeLibrary(module_);
    module_ = nullptr;
    return freed != 0;
  }

 private:
  HMODULE module_;
};

#define VORN_PROC(library, function) (library).Get<decltype(&function)>(#function)

// Sum of the committed private pages of this process: heap blocks and
// everything else the process allocated for itself.
inline std::uintptr_t CommittedPrivateBytes() {
  std::uintptr_t total = 0;
  MEMORY_BASIC_INFORMATION info;
  const char* at = nullptr;
  while (VirtualQuery(at, &info, sizeof info) == sizeof info) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return total;
}

}  // namespace test_support
}  // namespace vorn

#endif  // VORN_TESTS_WINDOWS_LIBRARY_H_
