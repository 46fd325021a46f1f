// The class table and factory information: the data the factory answers with and
// moduleinfo.json is written from.
#include "vst3/classes.h"

#include "vst3/vst3_factory.h"
#include "yawpa_settings.h"

namespace {
// Holds the fixed data that describes the processor and controller classes. Each class id is
// expanded once into four words, and both the table row and the Vst3Uid constant are built from
// those, so the two forms agree.
constexpr uint32_t kProcessorWords[4] = {YAWPA_PROCESSOR_CID_WORDS};
constexpr uint32_t kControllerWords[4] = {YAWPA_CONTROLLER_CID_WORDS};
}  // namespace

// Rows follow VST3_CLASS_PROCESSOR = 0 and VST3_CLASS_CONTROLLER = 1, so their order must not
// change.
const Vst3ClassEntry vst3_classes[VST3_CLASS_COUNT] = {
    {{kProcessorWords[0], kProcessorWords[1], kProcessorWords[2], kProcessorWords[3]},
     "Audio Module Class", "Yawpa", VST3_CLASS_DISTRIBUTABLE, "Fx|Filter"},
    {{kControllerWords[0], kControllerWords[1], kControllerWords[2], kControllerWords[3]},
     "Component Controller Class", "Yawpa Controller", 0, ""},
};

// The extern declarations in classes.h give these constants external linkage; without them a const
// here would be private to this file.
const char* const VST3_FACTORY_VENDOR = "Korvo.DIGITAL";
const char* const VST3_CLASS_VENDOR = "";
const char* const VST3_CLASS_VERSION = YAWPA_VERSION_STRING;
const char* const VST3_SDK_VERSION_ASCII = "VST 3.8.0 | Gnomon";
const char* const VST3_SDK_VERSION_UNICODE = "VST 3.8.0";
const char* const VST3_MODULE_NAME = "korvo-yawpa";

const Vst3Uid VST3_PROCESSOR_CID = vst3_uid(kProcessorWords[0], kProcessorWords[1], kProcessorWords[2], kProcessorWords[3]);
const Vst3Uid VST3_CONTROLLER_CID =
    vst3_uid(kControllerWords[0], kControllerWords[1], kControllerWords[2], kControllerWords[3]);

