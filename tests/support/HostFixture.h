// A test fixture that hands the module under test the real host's component
// collection, as a host does at start, and takes it back at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "HostLoader.h"
#include "ModuleEntry.h"

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    m_Collection = CreateHostComponentCollection(&error);
    ASSERT_NE(m_Collection, nullptr) << error;
    InitializeModule(nullptr, m_Collection);
  }
  void TearDown() override {
    InitializeModule(nullptr, nullptr);
    if (m_Collection) m_Collection->Release();
    m_Collection = nullptr;
  }

  IComponentCollection* m_Collection = nullptr;
};
