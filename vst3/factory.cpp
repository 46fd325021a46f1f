// The plug-in factory: one static object describing the processor and controller classes
// and creating their instances. Its only mutable state is the host context on Linux (an
// atomic pointer), so any thread may call it.
#include "vst3/factory.h"

#include <atomic>
#include <cstring>

#include "vst3/classes.h"
#include "vst3/text.h"
#include "vst3/vst3_component.h"
#include "vst3/vst3_controller.h"
#include "yawpa_settings.h"

namespace {

// Copies a NUL-terminated string into a fixed char field, cut to fit and always terminated.
void copy_field(char* field, size_t size, const char* text) {
  size_t n = strlen(text);
  if (n >= size) n = size - 1;
  memcpy(field, text, n);
  field[n] = '\0';
}

const Vst3Uid& class_cid(int32_t index) { return index == VST3_CLASS_PROCESSOR ? VST3_PROCESSOR_CID : VST3_CONTROLLER_CID; }

bool class_index_valid(int32_t index) { return index >= 0 && index < VST3_CLASS_COUNT; }

// The three class-info records share their first four fields.
template <typename Info>
void fill_class_head(Info* info, int32_t index) {
  memcpy(info->cid, class_cid(index).bytes, 16);
  info->cardinality = VST3_MANY_INSTANCES;
  copy_field(info->category, sizeof info->category, vst3_classes[index].category);
}

vst3_result VST3_API factory_query_interface(void* self, const uint8_t* iid, void** obj) {
  if (!obj) return VST3_INVALID_ARGUMENT;
  static const Vst3Uid* const kAnswered[] = {&VST3_FUNKNOWN_IID, &VST3_IPLUGINFACTORY_IID, &VST3_IPLUGINFACTORY2_IID,
                                             &VST3_IPLUGINFACTORY3_IID};
  for (const Vst3Uid* id : kAnswered) {
    if (iid && vst3_uid_equal(iid, *id)) {
      *obj = self;
      return VST3_OK;
    }
  }
  *obj = nullptr;
  return VST3_NO_INTERFACE;
}

// The factory is static: nothing is counted and nothing is ever freed.
uint32_t VST3_API factory_add_ref(void*) { return 1; }
uint32_t VST3_API factory_release(void*) { return 1; }

vst3_result VST3_API factory_get_factory_info(void*, Vst3FactoryInfo* info) {
  if (!info) return VST3_INVALID_ARGUMENT;
  memset(info, 0, sizeof *info);
  copy_field(info->vendor, sizeof info->vendor, VST3_FACTORY_VENDOR);
  copy_field(info->url, sizeof info->url, YAWPA_VENDOR_URL);
  copy_field(info->email, sizeof info->email, YAWPA_VENDOR_EMAIL);
  info->flags = VST3_FACTORY_FLAG_UNICODE;
  return VST3_OK;
}

int32_t VST3_API factory_count_classes(void*) { return VST3_CLASS_COUNT; }

vst3_result VST3_API factory_get_class_info(void*, int32_t index, Vst3ClassInfo* info) {
  if (!class_index_valid(index) || !info) return VST3_INVALID_ARGUMENT;
  memset(info, 0, sizeof *info);
  fill_class_head(info, index);
  copy_field(info->name, sizeof info->name, vst3_classes[index].name);
  return VST3_OK;
}

vst3_result VST3_API factory_get_class_info2(void*, int32_t index, Vst3ClassInfo2* info) {
  if (!class_index_valid(index) || !info) return VST3_INVALID_ARGUMENT;
  memset(info, 0, sizeof *info);
  fill_class_head(info, index);
  copy_field(info->name, sizeof info->name, vst3_classes[index].name);
  info->class_flags = vst3_classes[index].class_flags;
  copy_field(info->sub_categories, sizeof info->sub_categories, vst3_classes[index].sub_categories);
  copy_field(info->vendor, sizeof info->vendor, VST3_CLASS_VENDOR);
  copy_field(info->version, sizeof info->version, VST3_CLASS_VERSION);
  copy_field(info->sdk_version, sizeof info->sdk_version, VST3_SDK_VERSION_ASCII);
  return VST3_OK;
}

vst3_result VST3_API factory_get_class_info_unicode(void*, int32_t index, Vst3ClassInfoW* info) {
  if (!class_index_valid(index) || !info) return VST3_INVALID_ARGUMENT;
  memset(info, 0, sizeof *info);
  fill_class_head(info, index);
  vst3_utf16_from_utf8(info->name, 64, vst3_classes[index].name);
  info->class_flags = vst3_classes[index].class_flags;
  copy_field(info->sub_categories, sizeof info->sub_categories, vst3_classes[index].sub_categories);
  vst3_utf16_from_utf8(info->vendor, 64, VST3_CLASS_VENDOR);
  vst3_utf16_from_utf8(info->version, 64, VST3_CLASS_VERSION);
  vst3_utf16_from_utf8(info->sdk_version, 64, VST3_SDK_VERSION_UNICODE);
  return VST3_OK;
}

bool uid_is_one_of(const char* iid, const Vst3Uid& a, const Vst3Uid& b, const Vst3Uid& c) {
  return vst3_uid_equal(iid, a) || vst3_uid_equal(iid, b) || vst3_uid_equal(iid, c);
}

vst3_result VST3_API factory_create_instance(void*, const char* cid, const char* iid, void** obj) {
  if (!obj) return VST3_INVALID_ARGUMENT;
  if (!cid || !iid) {
    *obj = nullptr;
    return VST3_INVALID_ARGUMENT;
  }
  void* (*create)() = nullptr;
  if (vst3_uid_equal(cid, VST3_PROCESSOR_CID)) {
    if (uid_is_one_of(iid, VST3_FUNKNOWN_IID, VST3_IPLUGINBASE_IID, VST3_ICOMPONENT_IID)) create = processor_create;
  } else if (vst3_uid_equal(cid, VST3_CONTROLLER_CID)) {
    if (uid_is_one_of(iid, VST3_FUNKNOWN_IID, VST3_IPLUGINBASE_IID, VST3_IEDITCONTROLLER_IID)) create = controller_create;
  }
  if (!create) {
    *obj = nullptr;
    return VST3_NO_INTERFACE;
  }
  void* object = create();
  if (!object) return VST3_OUT_OF_MEMORY;
  *obj = object;
  return VST3_OK;
}

#if defined(_WIN32)
vst3_result VST3_API factory_set_host_context(void*, Vst3Unknown*) { return VST3_NOT_IMPLEMENTED; }
#else
// Linux hosts may offer their run loop only here (the SDK's validator does), and editor views
// look for it here when their frame has none. Not referenced: the host keeps its context
// for as long as the module is loaded, and a later call replaces it.
std::atomic<Vst3Unknown*> g_host_context{nullptr};

vst3_result VST3_API factory_set_host_context(void*, Vst3Unknown* context) {
  g_host_context.store(context, std::memory_order_release);
  return VST3_OK;
}
#endif

const Vst3PluginFactoryTable kFactoryTable = {
    factory_query_interface,         // 0 queryInterface
    factory_add_ref,                 // 1 addRef
    factory_release,                 // 2 release
    factory_get_factory_info,        // 3 getFactoryInfo
    factory_count_classes,           // 4 countClasses
    factory_get_class_info,          // 5 getClassInfo
    factory_create_instance,         // 6 createInstance
    factory_get_class_info2,         // 7 getClassInfo2
    factory_get_class_info_unicode,  // 8 getClassInfoUnicode
    factory_set_host_context,        // 9 setHostContext
};

Vst3PluginFactory g_factory = {&kFactoryTable};

}  // namespace

// The module's one export besides the entry points. [any thread]
extern "C"
#if !defined(_WIN32)
    __attribute__((visibility("default")))
#endif
    Vst3PluginFactory* VST3_API GetPluginFactory() {
  return &g_factory;
}

#if !defined(_WIN32)
Vst3Unknown* vst3_factory_host_context() { return g_host_context.load(std::memory_order_acquire); }
#endif
