// Our declarations of the host objects that carry data into and out of the plug-in: the byte
// stream of state calls and the parameter-change lists of a process call.
#pragma once

#include "vst3/vst3_base.h"

enum : int32_t { VST3_SEEK_SET = 0, VST3_SEEK_CUR = 1, VST3_SEEK_END = 2 };

// IBStream: read and write share one position. The count pointers may be null.
struct Vst3StreamTable {
  VST3_UNKNOWN_SLOTS
  vst3_result(VST3_API* read)(void* self, void* buffer, int32_t bytes, int32_t* bytes_read);
  vst3_result(VST3_API* write)(void* self, void* buffer, int32_t bytes, int32_t* bytes_written);
  vst3_result(VST3_API* seek)(void* self, int64_t pos, int32_t mode, int64_t* result);
  vst3_result(VST3_API* tell)(void* self, int64_t* pos);
};
inline constexpr Vst3Uid VST3_IBSTREAM_IID = vst3_uid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

struct Vst3Stream {
  const Vst3StreamTable* table;
};

// IParamValueQueue: the points of one parameter within a block, by sample offset.
struct Vst3ParamValueQueueTable {
  VST3_UNKNOWN_SLOTS
  vst3_param_id(VST3_API* get_parameter_id)(void* self);
  int32_t(VST3_API* get_point_count)(void* self);
  vst3_result(VST3_API* get_point)(void* self, int32_t index, int32_t* sample_offset, vst3_param_value* value);
  vst3_result(VST3_API* add_point)(void* self, int32_t sample_offset, vst3_param_value value, int32_t* index);
};
inline constexpr Vst3Uid VST3_IPARAMVALUEQUEUE_IID = vst3_uid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

struct Vst3ParamValueQueue {
  const Vst3ParamValueQueueTable* table;
};

// IParameterChanges: one queue per changed parameter. addParameterData takes the id by
// pointer (it is a reference in the format's declaration).
struct Vst3ParameterChangesTable {
  VST3_UNKNOWN_SLOTS
  int32_t(VST3_API* get_parameter_count)(void* self);
  Vst3ParamValueQueue*(VST3_API* get_parameter_data)(void* self, int32_t index);
  Vst3ParamValueQueue*(VST3_API* add_parameter_data)(void* self, const vst3_param_id* id, int32_t* index);
};
inline constexpr Vst3Uid VST3_IPARAMETERCHANGES_IID = vst3_uid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

struct Vst3ParameterChanges {
  const Vst3ParameterChangesTable* table;
};
