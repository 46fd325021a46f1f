// Our declarations of the plug-in factory interfaces (IPluginFactory, 2 and 3 share one
// table, each extending the previous) and the records they fill. No packing pragma: the
// format's layouts are the natural ones on both 64-bit targets.
#pragma once

#include "vst3/vst3_base.h"

enum : int32_t {
  VST3_FACTORY_FLAG_UNICODE = 0x10,      // PFactoryInfo.flags: strings are UTF-16 where wide
  VST3_MANY_INSTANCES = 0x7FFFFFFF,      // PClassInfo.cardinality
  VST3_CLASS_DISTRIBUTABLE = 0x1,        // PClassInfo2.classFlags
};

// PFactoryInfo: 452 bytes.
struct Vst3FactoryInfo {
  char vendor[64];  // UTF-8, NUL-terminated
  char url[256];
  char email[128];
  int32_t flags;    // VST3_FACTORY_FLAG_*
};

// PClassInfo: 116 bytes.
struct Vst3ClassInfo {
  uint8_t cid[16];
  int32_t cardinality;
  char category[32];  // "Audio Module Class", "Component Controller Class"
  char name[64];
};

// PClassInfo2: 440 bytes.
struct Vst3ClassInfo2 {
  uint8_t cid[16];
  int32_t cardinality;
  char category[32];
  char name[64];
  uint32_t class_flags;
  char sub_categories[128];  // "|"-separated
  char vendor[64];
  char version[64];
  char sdk_version[64];
};

// PClassInfoW: 696 bytes; name, vendor, version and SDK version are UTF-16.
struct Vst3ClassInfoW {
  uint8_t cid[16];
  int32_t cardinality;
  char category[32];
  vst3_char16 name[64];
  uint32_t class_flags;
  char sub_categories[128];
  vst3_char16 vendor[64];
  vst3_char16 version[64];
  vst3_char16 sdk_version[64];
};

// IPluginFactory3's table, slots 0 to 9. createInstance's cid and iid point at 16 raw bytes.
struct Vst3PluginFactoryTable {
  VST3_UNKNOWN_SLOTS
  vst3_result(VST3_API* get_factory_info)(void* self, Vst3FactoryInfo* info);
  int32_t(VST3_API* count_classes)(void* self);
  vst3_result(VST3_API* get_class_info)(void* self, int32_t index, Vst3ClassInfo* info);
  vst3_result(VST3_API* create_instance)(void* self, const char* cid, const char* iid, void** obj);
  vst3_result(VST3_API* get_class_info2)(void* self, int32_t index, Vst3ClassInfo2* info);
  vst3_result(VST3_API* get_class_info_unicode)(void* self, int32_t index, Vst3ClassInfoW* info);
  vst3_result(VST3_API* set_host_context)(void* self, Vst3Unknown* context);
};
inline constexpr Vst3Uid VST3_IPLUGINFACTORY_IID = vst3_uid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Vst3Uid VST3_IPLUGINFACTORY2_IID = vst3_uid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Vst3Uid VST3_IPLUGINFACTORY3_IID = vst3_uid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

struct Vst3PluginFactory {
  const Vst3PluginFactoryTable* table;
};
