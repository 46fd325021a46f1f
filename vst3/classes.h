// The module's two classes as the factory describes them, and the factory information. The
// factory answers from these tables and the build writes moduleinfo.json from them, so the
// two cannot disagree.
#pragma once

#include <cstdint>

#include "vst3/vst3_base.h"

struct Vst3ClassEntry {
  uint32_t cid_words[4];       // the class id as four words, most significant first
  const char* category;        // "Audio Module Class" or "Component Controller Class"
  const char* name;
  uint32_t class_flags;        // VST3_CLASS_DISTRIBUTABLE for the processor
  const char* sub_categories;  // "|"-separated, may be empty
};

enum : int32_t { VST3_CLASS_PROCESSOR = 0, VST3_CLASS_CONTROLLER = 1, VST3_CLASS_COUNT = 2 };

extern const Vst3ClassEntry vst3_classes[VST3_CLASS_COUNT];

// Shared by every class.
extern const char* const VST3_FACTORY_VENDOR;      // "Korvo.DIGITAL"
extern const char* const VST3_CLASS_VENDOR;        // "" (hosts show the factory's)
extern const char* const VST3_CLASS_VERSION;       // the project version, "1.1.2.1"
extern const char* const VST3_SDK_VERSION_ASCII;   // in PClassInfo2
extern const char* const VST3_SDK_VERSION_UNICODE; // in PClassInfoW and moduleinfo.json
extern const char* const VST3_MODULE_NAME;         // "korvo-yawpa", the bundle's stem

// The two class ids in this platform's byte order.
extern const Vst3Uid VST3_PROCESSOR_CID;
extern const Vst3Uid VST3_CONTROLLER_CID;
