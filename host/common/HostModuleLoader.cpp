// The cache of opened component modules and of the components found in them.
#include "HostModuleLoader.h"

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "HostLock.h"

namespace {

typedef LONG (*CreateFunctionEntry)(tagREFString, CREATEFUNCTION*);
typedef LONG (*InitializeModuleEntry)(void*, IComponentCollection*);

}  // namespace

// One opened module. Never freed: its components live as long as the process.
struct OpenedHostModule {
  std::wstring name;
  CreateFunctionEntry createFunction = nullptr;
  InitializeModuleEntry initializeModule = nullptr;
  // The collection last handed to the module; compared, never dereferenced.
  // Written under gModulesMutex, read without it.
  std::atomic<IComponentCollection*> handedCollection{nullptr};
};

struct HostModuleComponent {
  OpenedHostModule* module;
  std::wstring component;
  uint32_t hash;  // of module and component name (HashOf)
  CREATEFUNCTION create;
};

namespace {

// Guards the list of opened modules, every module's handedCollection (for
// writing) and the index of components (for adding).
pthread_mutex_t gModulesMutex = PTHREAD_MUTEX_INITIALIZER;

// Leaked on purpose: modules stay loaded, and nothing here may be torn down
// at exit while other modules still run their own tear-down.
std::vector<OpenedHostModule*>& OpenedModules() {
  static std::vector<OpenedHostModule*>* modules = new std::vector<OpenedHostModule*>();
  return *modules;
}

// The components found so far, by module and component name: open
// addressing over a power-of-two number of slots, at most half of them used
// (so a probe always ends at an empty slot). A slot goes from null to a
// component once and never changes again, so readers need no lock. Adding
// to a half-full index builds a larger one, filled before it is published;
// the one it replaces stays allocated (a reader may still be in it) and
// reachable through replaced. An index of modules' components is small:
// one entry per component name its modules offer.
struct ComponentIndex {
  size_t mask;  // slots - 1
  std::atomic<const HostModuleComponent*>* slots;
  const ComponentIndex* replaced;
};

std::atomic<const ComponentIndex*> gIndex{nullptr};
size_t gIndexed = 0;  // components in gIndex; under gModulesMutex

const size_t kFirstIndexSlots = 64;

bool IsText(const tagREFString& text) { return text.m_Length > 0 && text.m_Text; }

bool SameText(const std::wstring& own, const tagREFString& text) {
  return own.size() == static_cast<size_t>(text.m_Length) && wmemcmp(own.data(), text.m_Text, own.size()) == 0;
}

// FNV-1a over the characters of module, a separator and those of component.
uint32_t HashOf(const tagREFString& module, const tagREFString& component) {
  uint32_t hash = 2166136261u;
  for (LONG i = 0; i < module.m_Length; ++i) hash = (hash ^ static_cast<uint32_t>(module.m_Text[i])) * 16777619u;
  hash = (hash ^ 0xFFFFFFFFu) * 16777619u;
  for (LONG i = 0; i < component.m_Length; ++i)
    hash = (hash ^ static_cast<uint32_t>(component.m_Text[i])) * 16777619u;
  return hash;
}

const HostModuleComponent* Lookup(const ComponentIndex* index, const tagREFString& module,
                                  const tagREFString& component, uint32_t hash) {
  if (!index) return nullptr;
  for (size_t at = hash & index->mask;; at = (at + 1) & index->mask) {
    const HostModuleComponent* entry = index->slots[at].load(std::memory_order_acquire);
    if (!entry) return nullptr;
    if (entry->hash == hash && SameText(entry->component, component) && SameText(entry->module->name, module))
      return entry;
  }
}

// Into the first empty slot of its probe. Under gModulesMutex.
void Place(const ComponentIndex* index, const HostModuleComponent* entry) {
  size_t at = entry->hash & index->mask;
  while (index->slots[at].load(std::memory_order_relaxed)) at = (at + 1) & index->mask;
  index->slots[at].store(entry, std::memory_order_release);
}

// Adds entry (not yet in the index), growing the index first when it is half
// full. Under gModulesMutex.
void Insert(const HostModuleComponent* entry) {
  const ComponentIndex* index = gIndex.load(std::memory_order_relaxed);
  if (!index || (gIndexed + 1) * 2 > index->mask + 1) {
    size_t count = index ? (index->mask + 1) * 2 : kFirstIndexSlots;
    std::unique_ptr<std::atomic<const HostModuleComponent*>[]> slots(
        new std::atomic<const HostModuleComponent*>[count]);
    for (size_t i = 0; i < count; ++i) slots[i].store(nullptr, std::memory_order_relaxed);
    ComponentIndex* grown = new ComponentIndex{count - 1, slots.release(), index};
    if (index) {
      for (size_t i = 0; i <= index->mask; ++i) {
        if (const HostModuleComponent* kept = index->slots[i].load(std::memory_order_relaxed)) Place(grown, kept);
      }
    }
    gIndex.store(grown, std::memory_order_release);
    index = grown;
  }
  Place(index, entry);
  ++gIndexed;
}

// Under gModulesMutex.
OpenedHostModule* FindOpened(const tagREFString& name) {
  for (OpenedHostModule* module : OpenedModules()) {
    if (SameText(module->name, name)) return module;
  }
  return nullptr;
}

// "./_binARM32/<name>.so". Module names are plain printable ASCII without a
// path separator; anything else gives false.
bool ModulePath(const tagREFString& name, std::string* path) {
  if (!IsText(name)) return false;
  std::string narrow;
  for (LONG i = 0; i < name.m_Length; ++i) {
    uint32_t code = static_cast<uint32_t>(name.m_Text[i]);
    if (code < 0x21 || code > 0x7E || code == '/' || code == '\\') return false;
    narrow.push_back(static_cast<char>(code));
  }
  *path = "./_binARM32/" + narrow + ".so";
  return true;
}

// Opens the module and looks up its entry points; false when it cannot be
// opened or has no CreateFunction.
bool OpenModule(const tagREFString& name, OpenedHostModule* opened) {
  std::string path;
  if (!ModulePath(name, &path)) return false;
  void* handle = dlopen(path.c_str(), RTLD_NOW);
  if (!handle) {
    const char* reason = dlerror();
    printf("Module not available %s, error %s\n", path.c_str(), reason ? reason : "unknown");
    fflush(stdout);
    return false;
  }
  opened->name.assign(name.m_Text, static_cast<size_t>(name.m_Length));
  opened->createFunction = reinterpret_cast<CreateFunctionEntry>(dlsym(handle, "CreateFunction"));
  opened->initializeModule = reinterpret_cast<InitializeModuleEntry>(dlsym(handle, "InitializeModule"));
  dlerror();
  return opened->createFunction != nullptr;
}

// Hands a non-null collection to the module when it differs from the one
// last handed. The call is made outside the lock: the module's
// InitializeModule may release the collection it held, which may run
// arbitrary tear-down.
void HandOver(OpenedHostModule* module, IComponentCollection* collection) {
  if (!collection || !module->initializeModule) return;
  if (module->handedCollection.load(std::memory_order_acquire) == collection) return;
  bool handOver = false;
  {
    HostLock lock(gModulesMutex);
    if (module->handedCollection.load(std::memory_order_relaxed) != collection) {
      module->handedCollection.store(collection, std::memory_order_release);
      handOver = true;
    }
  }
  if (handOver) module->initializeModule(nullptr, collection);
}

// The module opened (or opened now), handed the collection, then asked for
// the component; what it offers is added to the index.
const HostModuleComponent* FindInModule(const tagREFString& module, const tagREFString& component, uint32_t hash,
                                        IComponentCollection* collection) {
  // Opened outside the lock: a module's static initialisation may itself
  // create components through this loader. Opening the same library twice
  // yields the same handle, so a race only costs a second cache lookup.
  bool known;
  {
    HostLock lock(gModulesMutex);
    known = FindOpened(module) != nullptr;
  }
  std::unique_ptr<OpenedHostModule> fresh;
  if (!known) {
    fresh.reset(new OpenedHostModule());
    if (!OpenModule(module, fresh.get())) return nullptr;
  }
  OpenedHostModule* opened;
  {
    HostLock lock(gModulesMutex);
    opened = FindOpened(module);
    if (!opened) {
      if (!fresh) return nullptr;  // not reached: a module once listed stays listed
      OpenedModules().push_back(fresh.get());
      opened = fresh.release();
    }
  }
  HandOver(opened, collection);

  CREATEFUNCTION function = nullptr;
  opened->createFunction(component, &function);
  if (!function) return nullptr;

  std::unique_ptr<HostModuleComponent> entry(new HostModuleComponent{
      opened, std::wstring(component.m_Text, static_cast<size_t>(component.m_Length)), hash, function});
  HostLock lock(gModulesMutex);
  if (const HostModuleComponent* existing = Lookup(gIndex.load(std::memory_order_relaxed), module, component, hash))
    return existing;  // found by another thread meanwhile
  Insert(entry.get());
  return entry.release();
}

LONG Create(CREATEFUNCTION create, const IID* iid, void** object) {
  void* created = nullptr;
  LONG status = create(nullptr, iid, &created);
  if (status < 0) return status;  // a creator that fails writes no object
  if (!created) return E_FAIL;
  *object = created;
  return status;
}

}  // namespace

const HostModuleComponent* FindModuleComponent(tagREFString module, tagREFString component,
                                               IComponentCollection* collection) {
  // Callers are interface operations: nothing may escape as an exception.
  try {
    if (!IsText(module) || !IsText(component)) return nullptr;
    uint32_t hash = HashOf(module, component);
    if (const HostModuleComponent* found = Lookup(gIndex.load(std::memory_order_acquire), module, component, hash)) {
      HandOver(found->module, collection);
      return found;
    }
    return FindInModule(module, component, hash, collection);
  } catch (...) {
    return nullptr;
  }
}

LONG CreateFoundComponent(const HostModuleComponent* found, IComponentCollection* collection, const IID* iid,
                          void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!iid) return E_POINTER;
  if (!found) return E_FAIL;
  HandOver(found->module, collection);
  return Create(found->create, iid, object);
}

CREATEFUNCTION HostModuleCreateFunction(tagREFString module, tagREFString component,
                                        IComponentCollection* collection) {
  const HostModuleComponent* found = FindModuleComponent(module, component, collection);
  return found ? found->create : nullptr;
}

LONG CreateModuleComponent(tagREFString module, tagREFString component, IComponentCollection* collection,
                           const IID* iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!iid) return E_POINTER;
  const HostModuleComponent* found = FindModuleComponent(module, component, collection);
  if (!found) return E_FAIL;
  return Create(found->create, iid, object);
}
