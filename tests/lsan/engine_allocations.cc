// Preloaded after the ASan runtime into the sanitized engine tests and, since
// WebKit's processes inherit the environment, into the web and network
// processes they start.
//
// A LeakSanitizer suppression matches a library anywhere in an allocation's
// stack: a rule for the engine's libraries therefore also hid every block of
// ours allocated in a callback the engine calls (a signal handler, a script
// function), since the engine is further down that stack. Here each block is
// judged when it is allocated, by who asked for it: the innermost frame of its
// stack that is ours or the engine's own code. Allocators and the libraries
// both sides use (GLib, GTK, libstdc++, libffi...) are passed over, and so are
// the engine's public functions (webkit_*, jsc_*), which allocate for their
// caller. A block whose first such frame is the engine's internal code is the
// engine's: LeakSanitizer is told to ignore it. Everything else, including a
// block whose stack decides nothing within the recorded depth, is checked as
// before.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

enum class Kind : uint8_t { kPassOver, kOurs, kEngine };

struct Range {
  uintptr_t begin;
  uintptr_t end;
  Kind kind;
};

// Code ranges of the loaded objects and the engine's public functions. A new
// table is built when an object is loaded after start (the web process loads
// our extension late); tables are never freed, as a hook may still read one.
struct Table {
  unsigned long loads;  // dlpi_adds when built
  size_t modules;
  size_t functions;
  Range* module;    // sorted by begin
  Range* function;  // sorted by begin
};

std::atomic<const Table*> g_table{nullptr};
std::mutex g_build_lock;

void* MapZeroed(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool IsEngine(const char* path) {
  return strstr(path, "libwebkit2gtk-4.1.so") || strstr(path, "libjavascriptcoregtk-4.1.so") ||
         strstr(path, "/webkit2gtk-4.1/");
}

Kind Classify(const char* path) {
  if (IsEngine(path)) return Kind::kEngine;
  // Our programs and libraries are built in the source tree; everything
  // installed on the system is a library both sides call.
  if (path[0] == '/' && strncmp(path, "/usr/", 5) != 0 && strncmp(path, "/lib", 4) != 0) return Kind::kOurs;
  return Kind::kPassOver;
}

// The engine's exported webkit_* and jsc_* functions, read from the file's
// dynamic symbol table.
size_t AddPublicFunctions(const char* path, uintptr_t base, Range* out, size_t room) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  size_t added = 0;
  if (fstat(fd, &st) == 0 && size_t(st.st_size) > sizeof(Elf64_Ehdr)) {
    void* map = mmap(nullptr, st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      auto* bytes = static_cast<const char*>(map);
      auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes);
      auto* sh = reinterpret_cast<const Elf64_Shdr*>(bytes + eh->e_shoff);
      for (int i = 0; i < eh->e_shnum; ++i) {
        if (sh[i].sh_type != SHT_DYNSYM) continue;
        auto* syms = reinterpret_cast<const Elf64_Sym*>(bytes + sh[i].sh_offset);
        const char* names = bytes + sh[sh[i].sh_link].sh_offset;
        for (size_t s = 0; s < sh[i].sh_size / sizeof(Elf64_Sym) && added < room; ++s) {
          const Elf64_Sym& sym = syms[s];
          if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF || sym.st_size == 0) continue;
          const char* name = names + sym.st_name;
          if (strncmp(name, "webkit_", 7) != 0 && strncmp(name, "jsc_", 4) != 0) continue;
          out[added++] = {base + sym.st_value, base + sym.st_value + sym.st_size, Kind::kPassOver};
        }
      }
      munmap(map, st.st_size);
    }
  }
  close(fd);
  return added;
}

constexpr size_t kMaxModules = 1024;
constexpr size_t kMaxFunctions = 16384;

struct Builder {
  Table* table;
  char exe[PATH_MAX];
};

int AddObject(dl_phdr_info* info, size_t, void* data) {
  auto* b = static_cast<Builder*>(data);
  Table* t = b->table;
  t->loads = info->dlpi_adds;
  const char* path = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : b->exe;
  Kind kind = Classify(path);
  if (strstr(path, "linux-vdso")) kind = Kind::kPassOver;
  for (int i = 0; i < info->dlpi_phnum && t->modules < kMaxModules; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
    uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    t->module[t->modules++] = {begin, begin + ph.p_memsz, kind};
  }
  if (kind == Kind::kEngine && path[0] == '/')
    t->functions += AddPublicFunctions(path, info->dlpi_addr, t->function + t->functions, kMaxFunctions - t->functions);
  return 0;
}

const Table* Build() {
  auto* t = static_cast<Table*>(MapZeroed(sizeof(Table)));
  if (!t) return nullptr;
  t->module = static_cast<Range*>(MapZeroed(kMaxModules * sizeof(Range)));
  t->function = static_cast<Range*>(MapZeroed(kMaxFunctions * sizeof(Range)));
  if (!t->module || !t->function) return nullptr;
  Builder b{t, {}};
  ssize_t n = readlink("/proc/self/exe", b.exe, sizeof b.exe - 1);
  b.exe[n > 0 ? n : 0] = '\0';
  dl_iterate_phdr(AddObject, &b);
  auto by_begin = [](const Range& x, const Range& y) { return x.begin < y.begin; };
  std::sort(t->module, t->module + t->modules, by_begin);
  std::sort(t->function, t->function + t->functions, by_begin);
  return t;
}

const Range* Find(const Range* ranges, size_t count, uintptr_t pc) {
  const Range* end = ranges + count;
  const Range* it = std::upper_bound(ranges, end, pc, [](uintptr_t v, const Range& r) { return v < r.begin; });
  if (it == ranges) return nullptr;
  --it;
  return pc < it->end ? it : nullptr;
}

int ReadLoads(dl_phdr_info* info, size_t, void* data) {
  *static_cast<unsigned long*>(data) = info->dlpi_adds;
  return 1;
}

// A table that knows the objects loaded now, or the current one when nothing
// was loaded since it was built (a code address outside every object is the
// script engine's generated code).
const Table* Refresh(const Table* seen) {
  unsigned long loads = 0;
  dl_iterate_phdr(ReadLoads, &loads);
  if (seen && seen->loads == loads) return seen;
  std::lock_guard<std::mutex> lock(g_build_lock);
  const Table* now = g_table.load(std::memory_order_acquire);
  if (now && now->loads == loads) return now;
  if (const Table* built = Build()) {
    g_table.store(built, std::memory_order_release);
    return built;
  }
  return now;
}

enum class Owner { kUndecided, kOurs, kEngine };

Owner Judge(void* const* frames, size_t count) {
  const Table* t = g_table.load(std::memory_order_acquire);
  if (!t) return Owner::kUndecided;
  for (size_t i = 0; i < count; ++i) {
    // A return address: the call is the instruction before it.
    uintptr_t pc = reinterpret_cast<uintptr_t>(frames[i]) - 1;
    const Range* m = Find(t->module, t->modules, pc);
    if (!m) {
      t = Refresh(t);
      m = Find(t->module, t->modules, pc);
      if (!m) continue;
    }
    if (m->kind == Kind::kOurs) return Owner::kOurs;
    if (m->kind == Kind::kEngine && !Find(t->function, t->functions, pc)) return Owner::kEngine;
  }
  return Owner::kUndecided;
}

__attribute__((tls_model("initial-exec"))) thread_local bool t_in_hook = false;

void OnMalloc(const volatile void* block, size_t) {
  if (t_in_hook) return;
  t_in_hook = true;
  void* frames[64];
  int thread = 0;
  void* p = const_cast<void*>(block);
  size_t count = __asan_get_alloc_stack(p, frames, 64, &thread);
  if (Judge(frames, count) == Owner::kEngine) __lsan_ignore_object(p);
  t_in_hook = false;
}

void OnFree(const volatile void*) {}

__attribute__((constructor(101))) void Install() {
  t_in_hook = true;
  g_table.store(Build(), std::memory_order_release);
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  t_in_hook = false;
}

}  // namespace
