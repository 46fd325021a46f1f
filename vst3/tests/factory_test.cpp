// The factory as a host sees it through GetPluginFactory: identity, the class table, and
// instance creation with right and wrong ids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host.h"
#include "yawpa_settings.h"

namespace {

const uint32_t kProcessorWords[4] = {YAWPA_PROCESSOR_CID_WORDS};
const uint32_t kControllerWords[4] = {YAWPA_CONTROLLER_CID_WORDS};

class Factory : public ::testing::Test {
 protected:
  void SetUp() override {
    module = host_shared_module();
    ASSERT_NE(nullptr, module) << "cannot load " << host_module_path();
    f = module->factory;
  }
  HostModule* module = nullptr;
  Vst3PluginFactory* f = nullptr;
};

TEST_F(Factory, IsOneStaticObjectThatSurvivesAnyRelease) {
  auto get = reinterpret_cast<Vst3PluginFactory* (VST3_API*)()>(host_symbol(module, "GetPluginFactory"));
  EXPECT_EQ(f, get());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(1u, f->table->release(f));
  EXPECT_EQ(1u, f->table->add_ref(f));
  EXPECT_EQ(2, f->table->count_classes(f));

  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(VST3_OK, f->table->query_interface(f, VST3_IPLUGINFACTORY3_IID.bytes, &obj));
  EXPECT_EQ(static_cast<void*>(f), obj);
  EXPECT_EQ(VST3_OK, f->table->query_interface(f, VST3_FUNKNOWN_IID.bytes, &obj));
  EXPECT_EQ(VST3_NO_INTERFACE, f->table->query_interface(f, VST3_ICOMPONENT_IID.bytes, &obj));
  EXPECT_EQ(nullptr, obj);
#if defined(_WIN32)
  EXPECT_EQ(VST3_NOT_IMPLEMENTED, f->table->set_host_context(f, nullptr));
#else
  // Linux keeps it: editor views find the host's run loop there.
  EXPECT_EQ(VST3_OK, f->table->set_host_context(f, nullptr));
#endif
}

TEST_F(Factory, DescribesTheVendorAndBothClasses) {
  Vst3FactoryInfo info;
  memset(&info, 0x55, sizeof info);
  ASSERT_EQ(VST3_OK, f->table->get_factory_info(f, &info));
  EXPECT_STREQ("Korvo.DIGITAL", info.vendor);
  EXPECT_STREQ(YAWPA_VENDOR_URL, info.url);
  EXPECT_STREQ(YAWPA_VENDOR_EMAIL, info.email);
  EXPECT_EQ(16, info.flags);

  struct Expected {
    const uint32_t* words;
    const char* category;
    const char* name;
    uint32_t flags;
    const char* sub_categories;
  } classes[2] = {{kProcessorWords, "Audio Module Class", "Yawpa", 1, "Fx|Filter"},
                  {kControllerWords, "Component Controller Class", "Yawpa Controller", 0, ""}};
  for (int32_t i = 0; i < 2; ++i) {
    const Expected& e = classes[i];
    const Vst3Uid cid = vst3_uid(e.words[0], e.words[1], e.words[2], e.words[3]);
    Vst3ClassInfo a;
    Vst3ClassInfo2 b;
    Vst3ClassInfoW w;
    ASSERT_EQ(VST3_OK, f->table->get_class_info(f, i, &a));
    ASSERT_EQ(VST3_OK, f->table->get_class_info2(f, i, &b));
    ASSERT_EQ(VST3_OK, f->table->get_class_info_unicode(f, i, &w));
    EXPECT_EQ(0, memcmp(a.cid, cid.bytes, 16));
    EXPECT_EQ(0, memcmp(b.cid, cid.bytes, 16));
    EXPECT_EQ(0, memcmp(w.cid, cid.bytes, 16));
    EXPECT_EQ(0x7FFFFFFF, a.cardinality);
    EXPECT_STREQ(e.category, a.category);
    EXPECT_STREQ(e.category, w.category);
    EXPECT_STREQ(e.name, a.name);
    EXPECT_STREQ(e.name, b.name);
    EXPECT_EQ(e.flags, b.class_flags);
    EXPECT_EQ(e.flags, w.class_flags);
    EXPECT_STREQ(e.sub_categories, b.sub_categories);
    EXPECT_STREQ(e.sub_categories, w.sub_categories);
    EXPECT_STREQ("", b.vendor);
    EXPECT_STREQ(YAWPA_PROJECT_VERSION, b.version);
    EXPECT_STREQ("VST 3.8.0 | Gnomon", b.sdk_version);
    const std::string name(e.name);
    EXPECT_EQ(std::u16string(name.begin(), name.end()), std::u16string(w.name));
    EXPECT_EQ(u"", std::u16string(w.vendor));
    const std::string version(YAWPA_PROJECT_VERSION);
    EXPECT_EQ(std::u16string(version.begin(), version.end()), std::u16string(w.version));
    EXPECT_EQ(u"VST 3.8.0", std::u16string(w.sdk_version));
  }
  for (int32_t bad : {-1, 2, 1000}) {
    Vst3ClassInfo a;
    Vst3ClassInfo2 b;
    Vst3ClassInfoW w;
    EXPECT_EQ(VST3_INVALID_ARGUMENT, f->table->get_class_info(f, bad, &a));
    EXPECT_EQ(VST3_INVALID_ARGUMENT, f->table->get_class_info2(f, bad, &b));
    EXPECT_EQ(VST3_INVALID_ARGUMENT, f->table->get_class_info_unicode(f, bad, &w));
  }
}

TEST_F(Factory, CreatesEachClassOnlyThroughItsOwnInterfaces) {
  const Vst3Uid processor = vst3_uid(kProcessorWords[0], kProcessorWords[1], kProcessorWords[2], kProcessorWords[3]);
  const Vst3Uid controller =
      vst3_uid(kControllerWords[0], kControllerWords[1], kControllerWords[2], kControllerWords[3]);
  const Vst3Uid stranger = vst3_uid(1, 2, 3, 4);
  struct Case {
    const Vst3Uid* cid;
    const Vst3Uid* iid;
    vst3_result result;
  } cases[] = {
      {&processor, &VST3_ICOMPONENT_IID, VST3_OK},         {&processor, &VST3_FUNKNOWN_IID, VST3_OK},
      {&processor, &VST3_IPLUGINBASE_IID, VST3_OK},        {&processor, &VST3_IEDITCONTROLLER_IID, VST3_NO_INTERFACE},
      {&processor, &VST3_IAUDIOPROCESSOR_IID, VST3_NO_INTERFACE},
      {&controller, &VST3_IEDITCONTROLLER_IID, VST3_OK},   {&controller, &VST3_FUNKNOWN_IID, VST3_OK},
      {&controller, &VST3_ICOMPONENT_IID, VST3_NO_INTERFACE},
      {&stranger, &VST3_ICOMPONENT_IID, VST3_NO_INTERFACE}, {&stranger, &VST3_FUNKNOWN_IID, VST3_NO_INTERFACE},
  };
  for (const Case& c : cases) {
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.result, f->table->create_instance(f, reinterpret_cast<const char*>(c.cid->bytes),
                                                  reinterpret_cast<const char*>(c.iid->bytes), &obj));
    if (c.result != VST3_OK) {
      EXPECT_EQ(nullptr, obj);
      continue;
    }
    // The object comes with one reference, and its main face answers the interfaces of its
    // class with one more each.
    Vst3Unknown* u = static_cast<Vst3Unknown*>(obj);
    const Vst3Uid& main = c.cid == &processor ? VST3_ICOMPONENT_IID : VST3_IEDITCONTROLLER_IID;
    void* face = nullptr;
    ASSERT_EQ(VST3_OK, u->table->query_interface(u, main.bytes, &face));
    EXPECT_EQ(obj, face);
    EXPECT_EQ(VST3_OK, u->table->query_interface(u, VST3_ICONNECTIONPOINT_IID.bytes, &face));
    Vst3ConnectionPoint* cp = static_cast<Vst3ConnectionPoint*>(face);
    EXPECT_EQ(VST3_INVALID_ARGUMENT, cp->table->connect(cp, nullptr));
    EXPECT_EQ(VST3_OK, cp->table->connect(cp, cp));
    EXPECT_EQ(VST3_NO_INTERFACE, u->table->query_interface(u, VST3_IPLUGINFACTORY_IID.bytes, &face));
    EXPECT_EQ(nullptr, face);
    EXPECT_EQ(2u, cp->table->release(cp));
    EXPECT_EQ(1u, u->table->release(u));
    EXPECT_EQ(0u, u->table->release(u));
  }
}

}  // namespace
