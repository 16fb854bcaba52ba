// With no host to be had, every factory yields null and nothing crashes.
// A program of its own: nothing may have loaded the host before it runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include "HostComponents.h"
#include "ModuleEntry.h"
#include "TextOf.h"

namespace {

TEST(HostAccessWithoutHost, FactoriesGiveNullWhenNoComponentCanBeHad) {
  // No collection handed over and none can be created from a folder
  // without _binARM32/.
  InitializeModule(nullptr, nullptr);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir("/"), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(CreateObject(RefOf(L"Variant"), &IID_IVariant), nullptr);
  EXPECT_EQ(BASEObject::CreateDBLVector(), nullptr);
  EXPECT_EQ(UIObject::CreateUIVerbCollection(), nullptr);
  EXPECT_EQ(CREFString::CreateString(), nullptr);
  EXPECT_EQ(ISCreate("text", 4), nullptr);
  EXPECT_EQ(IVCreate(LONG(1)), nullptr);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Module not available ./_binARM32/Brindal.so"), std::string::npos);
  ASSERT_EQ(chdir(previous), 0);
  InitializeModule(nullptr, nullptr);
}

}  // namespace
