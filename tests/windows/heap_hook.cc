/*
 * Diverts a loaded module's imports of the msvcrt.dll heap functions to replacements that keep a
 * ledger of blocks. The constructor walks the module's import table and swaps the matching address
 * slots; the destructor writes the saved addresses back. In between, each replacement forwards to
 * the saved original and updates the ledger of the instance in current_. Since the static
 * replacements find their state through that one pointer, one hook can be active at a time.
 */
#include "heap_hook.h"

#include <cstdlib>
#include <cstring>

namespace vorn {
namespace test_support {
namespace {

// These values index kNames, hooks, originals_ and slots_ alike, so the order must match in all of
// them.
enum { kCalloc, kMalloc, kRealloc, kFree };
constexpr const char* kNames[] = {"calloc", "malloc", "realloc", "free"};

template <typename Fn>
Fn As(void* p) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(p));
}

}  // namespace

HeapHook* HeapHook::current_ = nullptr;

HeapHook::HeapHook(HMODULE module) : module_(module) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return;
  void* const hooks[] = {reinterpret_cast<void*>(&Calloc), reinterpret_cast<void*>(&Malloc),
                         reinterpret_cast<void*>(&Realloc), reinterpret_cast<void*>(&Free)};
  // Set before the first slot changes, because a replacement dereferences current_ as soon as it
  // is called.
  current_ = this;
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       d->Name != 0; ++d) {
    if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "msvcrt.dll") != 0) continue;
    // The loader overwrites FirstThunk with addresses, so the names are read from
    // OriginalFirstThunk; both arrays advance in step.
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal carries no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      for (int k = 0; k < 4; ++k) {
        if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), kNames[k]) != 0) continue;
        void** slot = reinterpret_cast<void**>(&slots->u1.Function);
        DWORD old;
        VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
        originals_[k] = *slot;
        slots_[k] = slot;
        *slot = hooks[k];
        VirtualProtect(slot, sizeof *slot, old, &old);
      }
    }
  }
}

// Puts the C runtime's entries back, unless the module is gone already.
HeapHook::~HeapHook() {
  for (int k = 0; k < 4; ++k) {
    HMODULE owner = nullptr;
    // A null slot means the function was not imported. For the others, the address must still lie
    // in module_, or the write could hit unmapped memory; the lookup takes no reference.
    if (slots_[k] == nullptr ||
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(slots_[k]), &owner) ||
        owner != module_) {
      continue;
    }
    DWORD old;
    VirtualProtect(slots_[k], sizeof *slots_[k], PAGE_READWRITE, &old);
    *slots_[k] = originals_[k];
    VirtualProtect(slots_[k], sizeof *slots_[k], old, &old);
  }
  current_ = nullptr;
}

bool HeapHook::IsLive(const void* block) const {
  for (void* b : live_) {
    if (b != nullptr && b == block) return true;
  }
  return false;
}

int HeapHook::live_count() const {
  int n = 0;
  for (void* b : live_) n += b != nullptr;
  return n;
}

void HeapHook::Add(void* block) {
  if (block == nullptr) return;
  // A null entry is a free place, reused by the next block.
  for (void*& b : live_) {
    if (b == nullptr) {
      b = block;
      return;
    }
  }
  std::abort();  // more live blocks than this test expects
}

void HeapHook::Remove(void* block) {
  for (void*& b : live_) {
    if (b == block) b = nullptr;
  }
}

void* __cdecl HeapHook::Calloc(std::size_t count, std::size_t size) {
  void* p = As<void*(__cdecl*)(std::size_t, std::size_t)>(current_->originals_[kCalloc])(count, size);
  // Counts calls, including those that return null.
  ++current_->allocations_;
  current_->Add(p);
  return p;
}

void* __cdecl HeapHook::Malloc(std::size_t size) {
  void* p = As<void*(__cdecl*)(std::size_t)>(current_->originals_[kMalloc])(size);
  ++current_->allocations_;
  current_->Add(p);
  return p;
}

void* __cdecl HeapHook::Realloc(void* block, std::size_t size) {
  void* p =
      As<void*(__cdecl*)(void*, std::size_t)>(current_->originals_[kRealloc])(block, size);
  ++current_->allocations_;
  // A failed realloc leaves the old block live, while size 0 frees it. Remove comes before Add
  // because the block may keep its address.
  if (p != nullptr || size == 0) current_->Remove(block);
  current_->Add(p);
  return p;
}

void __cdecl HeapHook::Free(void* block) {
  if (block != nullptr) {
    // Once the array is full, further frees go unrecorded but still take effect.
    if (current_->free_count_ < kMaxFrees) current_->frees_[current_->free_count_++] = block;
    current_->Remove(block);
  }
  As<void(__cdecl*)(void*)>(current_->originals_[kFree])(block);
}

}  // namespace test_support
}  // namespace vorn
