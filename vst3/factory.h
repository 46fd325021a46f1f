// The module's single factory object and the two constructors it calls.
#pragma once

#include "vst3/vst3_factory.h"

// The static factory; the same pointer on every call, its reference count is not kept.
// [any thread]
extern "C" Vst3PluginFactory* VST3_API GetPluginFactory();

// Allocate a new, uninitialised object with reference count 1 and give its main face
// (IComponent, IEditController), or null when memory runs out. [host main thread]
void* processor_create();
void* controller_create();

#if !defined(_WIN32)
// The host context last given to the factory's setHostContext, or null. [any thread]
Vst3Unknown* vst3_factory_host_context();
#endif
