// Our hand-written declarations against the binary interface's published facts: every
// identifier's 16 bytes, every record's size and field offsets, every table's slot numbers.
// A wrong number here means a host reads garbage, so each value is copied from the
// interface's fact tables, not derived from our headers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "vst3/vst3_component.h"
#include "vst3/vst3_controller.h"
#include "vst3/vst3_factory.h"
#include "vst3/vst3_stream.h"
#include "vst3/vst3_view.h"

namespace {

// The memory image of an identifier built another way: on Windows as a COM GUID record
// (which x86 lays out little-endian field by field), elsewhere as four big-endian words.
void expected_bytes(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4, uint8_t out[16]) {
#if defined(_WIN32)
  // The 4-2-2-8 split puts l2 into two 16-bit fields and spreads l3 and l4 over the trailing byte
  // array. In memory the three integer fields come out byte-reversed: l1 0xE831FF31 is stored as
  // 31 FF 31 E8, and l2 0xF2D54301 as D5 F2 01 43.
  struct Guid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
  } g = {l1, uint16_t(l2 >> 16), uint16_t(l2 & 0xFFFF), {}};
  // The trailing eight bytes are an array, so no byte order applies to them and they are filled
  // from the most significant byte down. Shifts of 24, 16, 8 and 0 turn l3 0x928EBBEE into 92 8E
  // BB EE, the same as on the other platforms.
  for (int i = 0; i < 4; ++i) g.data4[i] = uint8_t(l3 >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) g.data4[4 + i] = uint8_t(l4 >> (24 - 8 * i));
  // The copy below takes 16 bytes from the start of the record. The fields add up to 4 + 2 + 2 + 8
  // = 16, so this size proves that no padding has slipped between them.
  static_assert(sizeof(Guid) == 16);
  memcpy(out, &g, 16);
#else
  // Shifting picks the bytes by value, so the result does not depend on the byte order of the
  // machine that runs the test: 0xE831FF31 gives E8 31 FF 31 in out[0..3].
  const uint32_t words[4] = {l1, l2, l3, l4};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) out[w * 4 + b] = uint8_t(words[w] >> (24 - 8 * b));
#endif
}

// Ties one declared identifier to the four words it is written with. The words are the same on
// each platform; expected_bytes alone knows how they are laid out in memory.
struct IdCase {
  const char* name;
  // A pointer, so the comparison reads the declared constant's own bytes and not a second copy.
  const Vst3Uid* id;
  uint32_t l1, l2, l3, l4;
};

const IdCase kIds[] = {
    {"FUnknown", &VST3_FUNKNOWN_IID, 0x00000000, 0x00000000, 0xC0000000, 0x00000046},
    {"IPluginBase", &VST3_IPLUGINBASE_IID, 0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625},
    {"IPluginFactory", &VST3_IPLUGINFACTORY_IID, 0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F},
    {"IPluginFactory2", &VST3_IPLUGINFACTORY2_IID, 0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB},
    {"IPluginFactory3", &VST3_IPLUGINFACTORY3_IID, 0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931},
    {"IBStream", &VST3_IBSTREAM_IID, 0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B},
    {"IPlugView", &VST3_IPLUGVIEW_IID, 0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29},
    {"IComponent", &VST3_ICOMPONENT_IID, 0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802},
    {"IAudioProcessor", &VST3_IAUDIOPROCESSOR_IID, 0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D},
    {"IProcessContextRequirements", &VST3_IPROCESSCONTEXTREQUIREMENTS_IID, 0x2A654303, 0xEF764E3D, 0x95B5FE83,
     0x730EF6D0},
    {"IConnectionPoint", &VST3_ICONNECTIONPOINT_IID, 0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1},
    {"IEditController", &VST3_IEDITCONTROLLER_IID, 0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E},
    {"IMidiMapping", &VST3_IMIDIMAPPING_IID, 0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5},
    {"IComponentHandler", &VST3_ICOMPONENTHANDLER_IID, 0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6},
    {"IParameterChanges", &VST3_IPARAMETERCHANGES_IID, 0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D},
    {"IParamValueQueue", &VST3_IPARAMVALUEQUEUE_IID, 0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA},
    {"IPlugFrame", &VST3_IPLUGFRAME_IID, 0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3},
    {"IPlugViewContentScaleSupport", &VST3_IPLUGVIEWCONTENTSCALESUPPORT_IID, 0x65ED9690, 0x8AC44525, 0x8AADEF7A,
     0x72EA703F},
    {"Linux::IRunLoop", &VST3_IRUNLOOP_IID, 0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389},
    {"Linux::IEventHandler", &VST3_IEVENTHANDLER_IID, 0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983},
    {"Linux::ITimerHandler", &VST3_ITIMERHANDLER_IID, 0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9},
};

// Uses EXPECT and not ASSERT, so one wrong identifier does not hide the others further down the
// table.
TEST(Vst3Abi, EveryInterfaceIdHasThePlatformsBytes) {
  for (const IdCase& c : kIds) {
    uint8_t want[16];
    expected_bytes(c.l1, c.l2, c.l3, c.l4, want);
    // The rows share this one line, so the name is what tells which identifier failed.
    EXPECT_EQ(0, memcmp(want, c.id->bytes, 16)) << c.name;
  }
}

// The interface's own worked example, byte for byte.
TEST(Vst3Abi, ComponentIdMatchesThePublishedExample) {
#if defined(_WIN32)
  // Written out by hand so that expected_bytes is not needed: a mistake made both there and in the
  // declarations would pass the test above and fail here. The first word is reversed as a whole,
  // the second as two halves (D5 F2, then 01 43), and the last eight bytes stay in reading order.
  const uint8_t want[16] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                            0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
#else
  // Here the four words simply follow one another, most significant byte first, so the bytes read
  // like the written identifier.
  const uint8_t want[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                            0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
#endif
  EXPECT_EQ(0, memcmp(want, VST3_ICOMPONENT_IID.bytes, 16));
  // One array serves both platforms, because the words that Windows reorders are zero in this
  // identifier and the last eight bytes have the same order on both.
  const uint8_t unknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  EXPECT_EQ(0, memcmp(unknown, VST3_FUNKNOWN_IID.bytes, 16));
}

TEST(Vst3Abi, ResultCodesHaveThePlatformsValues) {
#if defined(_WIN32)
  // The cast compares bit patterns: these codes have the top bit set, so as signed 32-bit numbers
  // they are negative and would not compare cleanly with the unsigned literals.
  EXPECT_EQ(uint32_t(VST3_NO_INTERFACE), 0x80004002u);
  EXPECT_EQ(uint32_t(VST3_INVALID_ARGUMENT), 0x80070057u);
  EXPECT_EQ(uint32_t(VST3_NOT_IMPLEMENTED), 0x80004001u);
  EXPECT_EQ(uint32_t(VST3_OUT_OF_MEMORY), 0x8007000Eu);
#else
  // Three of these four failure codes are positive, so a caller that tests for a negative result
  // would miss them off Windows. Comparing with VST3_OK works on both.
  EXPECT_EQ(VST3_NO_INTERFACE, -1);
  EXPECT_EQ(VST3_INVALID_ARGUMENT, 2);
  EXPECT_EQ(VST3_NOT_IMPLEMENTED, 3);
  EXPECT_EQ(VST3_OUT_OF_MEMORY, 6);
#endif
  // These two are the same on both platforms and so stand outside the conditional. Note that
  // VST3_FALSE is not zero, so a result must not be read as a boolean.
  EXPECT_EQ(VST3_OK, 0);
  EXPECT_EQ(VST3_FALSE, 1);
}

// Shared by the record table and the slot table. The compiler works out actual from our
// declarations, while expected is typed in by hand; what labels a failure.
struct Layout {
  const char* what;
  size_t actual;
  size_t expected;
};

// Both numbers are size_t, so their order must follow Layout's fields: swapping them would still
// compile and would turn the failure messages round.
#define SIZE_OF(T, n) {#T " size", sizeof(T), n}
// The adjacent strings join into one label, such as "Vst3BusInfo.name".
#define AT(T, f, n) {#T "." #f, offsetof(T, f), n}

// The offsets follow the field widths: name runs from 52 to 116 in Vst3ClassInfo, 64 bytes, but
// from 52 to 180 in Vst3ClassInfoW, 128 bytes for two-byte characters. Some gaps are padding: in
// Vst3ProcessData num_outputs sits at 16 and inputs at 24, because an 8-byte pointer cannot start
// at 20. The numbers therefore hold for 64-bit builds. The size rows catch a field added at the
// end, which the offsets alone would not show.
const Layout kLayouts[] = {
    SIZE_OF(Vst3FactoryInfo, 452),
    AT(Vst3FactoryInfo, url, 64), AT(Vst3FactoryInfo, email, 320), AT(Vst3FactoryInfo, flags, 448),
    SIZE_OF(Vst3ClassInfo, 116),
    AT(Vst3ClassInfo, cardinality, 16), AT(Vst3ClassInfo, category, 20), AT(Vst3ClassInfo, name, 52),
    SIZE_OF(Vst3ClassInfo2, 440),
    AT(Vst3ClassInfo2, class_flags, 116), AT(Vst3ClassInfo2, sub_categories, 120), AT(Vst3ClassInfo2, vendor, 248),
    AT(Vst3ClassInfo2, version, 312), AT(Vst3ClassInfo2, sdk_version, 376),
    SIZE_OF(Vst3ClassInfoW, 696),
    AT(Vst3ClassInfoW, name, 52), AT(Vst3ClassInfoW, class_flags, 180), AT(Vst3ClassInfoW, sub_categories, 184),
    AT(Vst3ClassInfoW, vendor, 312), AT(Vst3ClassInfoW, version, 440), AT(Vst3ClassInfoW, sdk_version, 568),
    SIZE_OF(Vst3BusInfo, 276),
    AT(Vst3BusInfo, direction, 4), AT(Vst3BusInfo, channel_count, 8), AT(Vst3BusInfo, name, 12),
    AT(Vst3BusInfo, bus_type, 268), AT(Vst3BusInfo, flags, 272),
    SIZE_OF(Vst3RoutingInfo, 12), AT(Vst3RoutingInfo, channel, 8),
    SIZE_OF(Vst3ProcessSetup, 24),
    AT(Vst3ProcessSetup, max_samples_per_block, 8), AT(Vst3ProcessSetup, sample_rate, 16),
    SIZE_OF(Vst3AudioBusBuffers, 24),
    AT(Vst3AudioBusBuffers, silence_flags, 8), AT(Vst3AudioBusBuffers, channel_buffers32, 16),
    SIZE_OF(Vst3ProcessData, 80),
    AT(Vst3ProcessData, num_samples, 8), AT(Vst3ProcessData, num_inputs, 12), AT(Vst3ProcessData, num_outputs, 16),
    AT(Vst3ProcessData, inputs, 24), AT(Vst3ProcessData, outputs, 32), AT(Vst3ProcessData, input_parameter_changes, 40),
    AT(Vst3ProcessData, output_parameter_changes, 48), AT(Vst3ProcessData, input_events, 56),
    AT(Vst3ProcessData, output_events, 64), AT(Vst3ProcessData, process_context, 72),
    SIZE_OF(Vst3ProcessContext, 112),
    AT(Vst3ProcessContext, sample_rate, 8), AT(Vst3ProcessContext, project_time_samples, 16),
    AT(Vst3ProcessContext, system_time, 24), AT(Vst3ProcessContext, continuous_time_samples, 32),
    AT(Vst3ProcessContext, project_time_music, 40), AT(Vst3ProcessContext, bar_position_music, 48),
    AT(Vst3ProcessContext, cycle_start_music, 56), AT(Vst3ProcessContext, cycle_end_music, 64),
    AT(Vst3ProcessContext, tempo, 72), AT(Vst3ProcessContext, time_sig_numerator, 80),
    AT(Vst3ProcessContext, time_sig_denominator, 84), AT(Vst3ProcessContext, chord, 88),
    AT(Vst3ProcessContext, smpte_offset_subframes, 92), AT(Vst3ProcessContext, frame_rate, 96),
    AT(Vst3ProcessContext, samples_to_next_clock, 104),
    SIZE_OF(Vst3Chord, 4), AT(Vst3Chord, chord_mask, 2), SIZE_OF(Vst3FrameRate, 8),
    SIZE_OF(Vst3ParameterInfo, 792),
    AT(Vst3ParameterInfo, title, 4), AT(Vst3ParameterInfo, short_title, 260), AT(Vst3ParameterInfo, units, 516),
    AT(Vst3ParameterInfo, step_count, 772), AT(Vst3ParameterInfo, default_normalized_value, 776),
    AT(Vst3ParameterInfo, unit_id, 784), AT(Vst3ParameterInfo, flags, 788),
    SIZE_OF(Vst3ViewRect, 16), AT(Vst3ViewRect, top, 4), AT(Vst3ViewRect, right, 8), AT(Vst3ViewRect, bottom, 12),
};

TEST(Vst3Abi, RecordsHaveThePublishedSizesAndOffsets) {
  for (const Layout& l : kLayouts) EXPECT_EQ(l.expected, l.actual) << l.what;
  // Alignment needs its own check, since the table above can miss it. Vst3ParameterInfo has its
  // double at 776, a multiple of 8, and ends at 792, so packing it to 4 bytes would change neither
  // its offsets nor its size.
  EXPECT_EQ(8u, alignof(Vst3ProcessData));
  EXPECT_EQ(8u, alignof(Vst3ParameterInfo));
  // 696 is a multiple of 8 as well, so a wrong alignment of 8 would leave the size row unchanged
  // and show up here.
  EXPECT_EQ(4u, alignof(Vst3ClassInfoW));
}

// Dividing by the pointer size turns a byte offset into a position in the table: with 8-byte
// pointers, release at byte 16 is slot 2.
#define SLOT(T, f, n) {#T "." #f, offsetof(T, f) / sizeof(void*), n}

const Layout kSlots[] = {
    SLOT(Vst3UnknownTable, query_interface, 0), SLOT(Vst3UnknownTable, add_ref, 1), SLOT(Vst3UnknownTable, release, 2),
    SLOT(Vst3PluginFactoryTable, get_factory_info, 3), SLOT(Vst3PluginFactoryTable, count_classes, 4),
    SLOT(Vst3PluginFactoryTable, get_class_info, 5), SLOT(Vst3PluginFactoryTable, create_instance, 6),
    SLOT(Vst3PluginFactoryTable, get_class_info2, 7), SLOT(Vst3PluginFactoryTable, get_class_info_unicode, 8),
    SLOT(Vst3PluginFactoryTable, set_host_context, 9),
    SLOT(Vst3ComponentTable, initialize, 3), SLOT(Vst3ComponentTable, terminate, 4),
    SLOT(Vst3ComponentTable, get_controller_class_id, 5), SLOT(Vst3ComponentTable, set_io_mode, 6),
    SLOT(Vst3ComponentTable, get_bus_count, 7), SLOT(Vst3ComponentTable, get_bus_info, 8),
    SLOT(Vst3ComponentTable, get_routing_info, 9), SLOT(Vst3ComponentTable, activate_bus, 10),
    SLOT(Vst3ComponentTable, set_active, 11), SLOT(Vst3ComponentTable, set_state, 12),
    SLOT(Vst3ComponentTable, get_state, 13),
    SLOT(Vst3AudioProcessorTable, set_bus_arrangements, 3), SLOT(Vst3AudioProcessorTable, get_bus_arrangement, 4),
    SLOT(Vst3AudioProcessorTable, can_process_sample_size, 5), SLOT(Vst3AudioProcessorTable, get_latency_samples, 6),
    SLOT(Vst3AudioProcessorTable, setup_processing, 7), SLOT(Vst3AudioProcessorTable, set_processing, 8),
    SLOT(Vst3AudioProcessorTable, process, 9), SLOT(Vst3AudioProcessorTable, get_tail_samples, 10),
    SLOT(Vst3ProcessContextRequirementsTable, get_process_context_requirements, 3),
    SLOT(Vst3ConnectionPointTable, connect, 3), SLOT(Vst3ConnectionPointTable, disconnect, 4),
    SLOT(Vst3ConnectionPointTable, notify, 5),
    SLOT(Vst3EditControllerTable, initialize, 3), SLOT(Vst3EditControllerTable, set_component_state, 5),
    SLOT(Vst3EditControllerTable, set_state, 6), SLOT(Vst3EditControllerTable, get_state, 7),
    SLOT(Vst3EditControllerTable, get_parameter_count, 8), SLOT(Vst3EditControllerTable, get_parameter_info, 9),
    SLOT(Vst3EditControllerTable, get_param_string_by_value, 10),
    SLOT(Vst3EditControllerTable, get_param_value_by_string, 11),
    SLOT(Vst3EditControllerTable, normalized_param_to_plain, 12),
    SLOT(Vst3EditControllerTable, plain_param_to_normalized, 13),
    SLOT(Vst3EditControllerTable, get_param_normalized, 14), SLOT(Vst3EditControllerTable, set_param_normalized, 15),
    SLOT(Vst3EditControllerTable, set_component_handler, 16), SLOT(Vst3EditControllerTable, create_view, 17),
    SLOT(Vst3MidiMappingTable, get_midi_controller_assignment, 3),
    SLOT(Vst3ComponentHandlerTable, begin_edit, 3), SLOT(Vst3ComponentHandlerTable, perform_edit, 4),
    SLOT(Vst3ComponentHandlerTable, end_edit, 5), SLOT(Vst3ComponentHandlerTable, restart_component, 6),
    SLOT(Vst3StreamTable, read, 3), SLOT(Vst3StreamTable, write, 4), SLOT(Vst3StreamTable, seek, 5),
    SLOT(Vst3StreamTable, tell, 6),
    SLOT(Vst3ParameterChangesTable, get_parameter_count, 3), SLOT(Vst3ParameterChangesTable, get_parameter_data, 4),
    SLOT(Vst3ParameterChangesTable, add_parameter_data, 5),
    SLOT(Vst3ParamValueQueueTable, get_parameter_id, 3), SLOT(Vst3ParamValueQueueTable, get_point_count, 4),
    SLOT(Vst3ParamValueQueueTable, get_point, 5), SLOT(Vst3ParamValueQueueTable, add_point, 6),
    SLOT(Vst3PlugViewTable, is_platform_type_supported, 3), SLOT(Vst3PlugViewTable, attached, 4),
    SLOT(Vst3PlugViewTable, removed, 5), SLOT(Vst3PlugViewTable, on_wheel, 6), SLOT(Vst3PlugViewTable, on_key_down, 7),
    SLOT(Vst3PlugViewTable, on_key_up, 8), SLOT(Vst3PlugViewTable, get_size, 9), SLOT(Vst3PlugViewTable, on_size, 10),
    SLOT(Vst3PlugViewTable, on_focus, 11), SLOT(Vst3PlugViewTable, set_frame, 12),
    SLOT(Vst3PlugViewTable, can_resize, 13), SLOT(Vst3PlugViewTable, check_size_constraint, 14),
    SLOT(Vst3PlugFrameTable, resize_view, 3),
    SLOT(Vst3PlugViewContentScaleSupportTable, set_content_scale_factor, 3),
    SLOT(Vst3RunLoopTable, register_event_handler, 3), SLOT(Vst3RunLoopTable, unregister_event_handler, 4),
    SLOT(Vst3RunLoopTable, register_timer, 5), SLOT(Vst3RunLoopTable, unregister_timer, 6),
    SLOT(Vst3EventHandlerTable, on_fd_is_set, 3), SLOT(Vst3TimerHandlerTable, on_timer, 3),
};

TEST(Vst3Abi, TablesHaveThePublishedSlotOrder) {
  for (const Layout& l : kSlots) EXPECT_EQ(l.expected, l.actual) << l.what;
  EXPECT_EQ(18 * sizeof(void*), sizeof(Vst3EditControllerTable));
  EXPECT_EQ(14 * sizeof(void*), sizeof(Vst3ComponentTable));
  EXPECT_EQ(10 * sizeof(void*), sizeof(Vst3PluginFactoryTable));
  EXPECT_EQ(11 * sizeof(void*), sizeof(Vst3AudioProcessorTable));
  EXPECT_EQ(15 * sizeof(void*), sizeof(Vst3PlugViewTable));
  EXPECT_EQ(4 * sizeof(void*), sizeof(Vst3PlugViewContentScaleSupportTable));
  EXPECT_EQ(7 * sizeof(void*), sizeof(Vst3RunLoopTable));
}

}  // namespace
