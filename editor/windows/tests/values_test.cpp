// Values and texts both ways: page gestures reach the adapter on the host thread with the
// exact bits, the cache answers "g", host values reach the page from every thread (also from
// inside an adapter callback), and "m" texts reach the message handler and its replies the
// page.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "editor/windows/tests/editor_fixture.h"

namespace {

std::string value_post(uint32_t index, uint32_t bits, int view = 0) {
  char text[64];
  snprintf(text, sizeof text, "post %d s %08x %08x\n", view, index, bits);
  return text;
}

// Bit patterns that must cross unchanged: the editor copies bits, it never converts.
const uint32_t kBits[] = {
    0x42c80000,  // 100.0
    0x80000000,  // -0
    0x7f800000,  // +inf
    0xff800000,  // -inf
    0x7fc00000,  // quiet NaN
    0xff800001,  // signalling NaN with a payload
    0x00000001,  // the smallest denormal
};

TEST_F(EditorTest, GesturesReachTheAdapterOnTheHostThreadWithTheirBits) {
  Watchdog dog(60, "gestures");
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  uint32_t index = 0;
  for (uint32_t bits : kBits) {
    wchar_t text[3][64];
    swprintf(text[0], 64, L"b %x %08x", index, bits);
    swprintf(text[1], 64, L"s %x %08x", index, bits ^ 1);
    swprintf(text[2], 64, L"e %X %08X", index, bits);
    for (auto& t : text) page(t);
    ++index;
  }
  size_t expected = 3 * (sizeof kBits / sizeof kBits[0]);
  ASSERT_TRUE(pump_until([&] { return adapter_calls(&adapter).size() >= expected; }));
  std::vector<AdapterCall> calls = adapter_calls(&adapter);
  ASSERT_EQ(expected, calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    const uint32_t bits = kBits[i / 3];
    EXPECT_EQ("bse"[i % 3], calls[i].kind) << i;
    EXPECT_EQ(i / 3, calls[i].index) << i;
    EXPECT_EQ(i % 3 == 1 ? bits ^ 1 : bits, calls[i].bits) << i;
    EXPECT_EQ(GetCurrentThreadId(), calls[i].thread) << "callbacks run on the host thread";
  }

  // "g" answers every index in order from the cache: the last value of each gesture, zeros
  // after.
  page(L"g");
  ASSERT_TRUE(wait_log("post 0 s 00000023 00000000"));
  std::string text = log();
  size_t at = 0;
  for (uint32_t i = 0; i < 36; ++i) {
    uint32_t bits = i < sizeof kBits / sizeof kBits[0] ? kBits[i] : 0;
    size_t next = text.find(value_post(i, bits), at);
    ASSERT_NE(std::string::npos, next) << "index " << i << " in order\n" << text;
    at = next;
  }
  EXPECT_EQ(36, count("post 0 s "));
  editor_destroy(editor);
}

TEST_F(EditorTest, MalformedPageMessagesReachNobody) {
  Watchdog dog(60, "malformed");
  std::vector<std::string> texts;
  EditorMessageHandler handler{&texts, [](Editor*, void* user_data, const char* text) {
                                 static_cast<std::vector<std::string>*>(user_data)->push_back(text);
                               }, nullptr};
  Editor* editor = open(1, &handler);
  ASSERT_NE(nullptr, editor) << log();
  const wchar_t* ignored[] = {L"s 24 3f800000", L"s", L"", L"s zz 1", L"x 1 2", L"b 1", L"s 100000005 0",
                              L"m", L"S 1 2", L"e -1 0"};
  for (const wchar_t* text : ignored) page(text);
  // Not a string, and not valid UTF-16: dropped before the dispatcher.
  ASSERT_EQ(1, standin.control.inject_message(0, L"{\"s\":1}", STANDIN_MESSAGE_JSON));
  const wchar_t lone_surrogate[] = {L'm', L' ', 0xD800, L'x', 0};
  page(lone_surrogate);
  page(L"e 4 3f800000");  // a fence: everything before it has been handled when it arrives
  ASSERT_TRUE(pump_until([&] { return !adapter_calls(&adapter).empty(); }));
  std::vector<AdapterCall> calls = adapter_calls(&adapter);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ('e', calls[0].kind);
  EXPECT_EQ(4u, calls[0].index);
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(0, count("post 0 "));
  EXPECT_EQ(1, count("message result 80070057")) << "the JSON message's failure is returned";
  EXPECT_EQ(1, count("message result 80070459")) << log();  // no mapping of invalid UTF-16
  editor_destroy(editor);
}

TEST_F(EditorTest, HostValuesReachThePageFromEveryThread) {
  Watchdog dog(60, "host values");
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  editor_set_value(editor, 32, 50.0f);  // host thread
  EXPECT_EQ(1, count(value_post(32, 0x42480000)));
  for (uint32_t bits : kBits) {
    editor_set_value(editor, 7, float_of(bits));
    EXPECT_EQ(1, count(value_post(7, bits))) << std::hex << bits;
  }
  editor_set_value(editor, 36, 1.0f);  // out of range: nothing, and nothing written
  editor_set_value(editor, ~0ull, 1.0f);
  EXPECT_EQ(0, count("post 0 s 00000024"));

  std::thread other([&] { editor_set_value(editor, 9, -100.0f); });
  other.join();
  EXPECT_EQ(1, count(value_post(9, 0xc2c80000))) << "posted before the call returned";

  // Many other threads at once, each waiting for its own request: none may hang, none be lost.
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([editor, t] {
      for (int i = 0; i < 100; ++i) editor_set_value(editor, 10 + t, float(i));
    });
  for (int i = 0; i < 100; ++i) editor_set_value(editor, 20, float(i));  // the host meanwhile
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(100, count(value_post(10 + t, 0).substr(0, 17))) << t;
  EXPECT_EQ(100, count(value_post(20, 0).substr(0, 17)));

  page(L"g");  // the cache holds what the host pushed
  ASSERT_TRUE(wait_log(value_post(32, 0x42480000), 2));
  EXPECT_EQ(2, count(value_post(9, 0xc2c80000)));
  editor_destroy(editor);
}

// A VST3 host answers an edit by setting the value back into the controller, which shows it
// with editor_set_value from inside param_set: it must reach the page before param_set
// returns, without either thread blocking. A text sent there goes the same way.
TEST_F(EditorTest, ValuesAndTextsFromInsideACallbackReachThePageBeforeItReturns) {
  Watchdog dog(60, "inside a callback");
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  std::vector<int> seen_inside;
  adapter.inside_callback = [&](AdapterCall call) {
    if (call.kind != 's') return;
    editor_set_value(adapter.editor, call.index, float_of(call.bits) * 2.0f);
    editor_send_text(adapter.editor, "echo");
    seen_inside.push_back(count(value_post(call.index, bits_of(float_of(call.bits) * 2.0f))) +
                          count("post 0 m echo"));
  };
  page(L"b 5 42c80000");
  page(L"s 5 42480000");
  page(L"e 5 42480000");
  ASSERT_TRUE(pump_until([&] { return adapter_calls(&adapter).size() == 3; }));
  ASSERT_EQ(1u, seen_inside.size());
  EXPECT_EQ(2, seen_inside[0]) << log();
  page(L"g");
  ASSERT_TRUE(wait_log("post 0 s 00000023"));
  EXPECT_EQ(1, count(value_post(5, 0x42480000))) << "the page's final value is the cached one";
  editor_destroy(editor);
}

// Every string the runtime hands out (messages, addresses) is the editor's to free, and every
// copy the editor's options hand out is the runtime's: after a session the task allocator
// holds what it held before.
TEST_F(EditorTest, RuntimeStringsAreFreedWhoeverReceivesThem) {
  Watchdog dog(60, "task memory");
  external_capture_start();
  long before = task_memory_live();
  ASSERT_GE(before, 0) << "no malloc spy";
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  page(L"s 1 3f800000");
  page(widen("m " + std::string(5000, 'x')).c_str());
  ASSERT_EQ(1, standin.control.inject_message(0, L"{}", STANDIN_MESSAGE_JSON));
  ASSERT_EQ(1, standin.control.inject_navigation(0, L"https://example.org/"));
  ASSERT_EQ(1, standin.control.inject_new_window(0, L"https://example.org/new"));
  ASSERT_TRUE(wait_log("new window https://example.org/new")) << log();
  EXPECT_LT(before, task_memory_live()) << "the spy sees the editor's own strings";
  editor_destroy(editor);
  EXPECT_EQ(before, task_memory_live());
}

struct Handled {
  std::vector<std::string> texts;
  DWORD thread = 0;
};

TEST_F(EditorTest, TextsReachTheHandlerAndItsRepliesThePage) {
  Watchdog dog(60, "texts");
  Handled handled;
  EditorMessageHandler handler{&handled, [](Editor* editor, void* user_data, const char* text) {
                                 auto* h = static_cast<Handled*>(user_data);
                                 h->texts.push_back(text);
                                 h->thread = GetCurrentThreadId();
                                 if (strcmp(text, "kivoV1 getNews ") == 0) editor_send_text(editor, "kivoV1 news {}");
                               }, nullptr};
  Editor* editor = open(1, &handler);
  ASSERT_NE(nullptr, editor) << log();
  page(L"m kivoV1 getNews ");
  ASSERT_TRUE(wait_log("post 0 m kivoV1 news {}")) << log();
  // 1024 bytes with the terminator fit the handler's own buffer, 1025 take the heap; the
  // dispatcher sees both alike. "ä" is two bytes in UTF-8, so sizes are counted in bytes.
  std::string fits = "m " + std::string(1021, 'a');
  std::string longer = "m \xc3\xa4" + std::string(1020, 'b');
  std::string huge = "m " + std::string(100000, 'c');
  for (const std::string* text : {&fits, &longer, &huge}) page(widen(*text).c_str());
  page(L"m \x4e2d\x6587 and \xd83c\xdfb5");
  ASSERT_TRUE(pump_until([&] { return handled.texts.size() == 5; })) << log();
  EXPECT_EQ(fits.substr(2), handled.texts[1]);
  EXPECT_EQ(1023u, fits.size());
  EXPECT_EQ(1024u, longer.size());
  EXPECT_EQ(longer.substr(2), handled.texts[2]);
  EXPECT_EQ(huge.substr(2), handled.texts[3]);
  EXPECT_EQ("\xe4\xb8\xad\xe6\x96\x87 and \xf0\x9f\x8e\xb5", handled.texts[4]);
  EXPECT_NE(GetCurrentThreadId(), handled.thread) << "the handler runs on the editor thread";

  editor_send_text(editor, "from the host \xc3\xa4");
  EXPECT_EQ(1, count("post 0 m from the host \xc3\xa4"));
  editor_send_text(editor, "bad \xff utf-8");
  std::thread other([&] { editor_send_text(editor, "from another thread"); });
  other.join();
  EXPECT_EQ(1, count("post 0 m from another thread"));
  EXPECT_EQ(0, count("bad ")) << "text that is not UTF-8 is not posted";
  editor_destroy(editor);
}

TEST_F(EditorTest, PresetRequestsReachThePresetHandlerAndItsRepliesThePage) {
  Watchdog dog(60, "presets");
  Handled handled;
  EditorMessageHandler handler{&handled, nullptr, [](Editor* editor, void* user_data, const char* text) {
                                 auto* h = static_cast<Handled*>(user_data);
                                 h->texts.push_back(text);
                                 h->thread = GetCurrentThreadId();
                                 if (strcmp(text, "list") == 0) editor_send_preset(editor, "list {\"presets\": []}");
                               }};
  Editor* editor = open(1, &handler);
  ASSERT_NE(nullptr, editor) << log();
  page(L"m list");  // a news text with no news handler: nobody's
  page(L"p list");
  ASSERT_TRUE(wait_log("post 0 p list {\"presets\": []}")) << log();
  ASSERT_EQ(std::vector<std::string>{"list"}, handled.texts);
  EXPECT_NE(GetCurrentThreadId(), handled.thread) << "the handler runs on the editor thread";
  // Only the handler's own thread answers: the host's has no reply to give.
  editor_send_preset(editor, "from the host");
  EXPECT_EQ(0, count("from the host"));
  editor_destroy(editor);
}

}  // namespace
