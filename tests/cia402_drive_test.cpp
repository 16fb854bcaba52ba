// The CiA 402 drive profile (host/fieldbus/Cia402Drive) on its own, over
// fake transports: an in-process emulated drive (the simulator's drive
// model, no socket) for the controlword sequences, a scripted one for
// statuswords that never change and for transport failures. Also the
// register map's word order.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "Cia402Drive.h"
#include "DriveModel.h"
#include "RegisterMap.h"

namespace {

using namespace fieldbus;

// Seconds since the first call, from the monotonic clock; the start is fixed on that first call,
// so the drive model, the transports and the tests all read one shared time base that never goes
// backwards.
double Now() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Registers of one emulated drive, answering every unit.
class ModelTransport : public RegisterTransport {
 public:
  // The model is built from the same map the drive is given, so both agree on which address holds
  // which object.
  explicit ModelTransport(const RegisterMap& map) : model(map) {}
  // The unit argument is ignored, so one model answers for any unit; every refusal by the model
  // becomes kException, the only fault this transport can report.
  BusFault ReadRegisters(int, int address, int count, uint16_t* values) override {
    return model.Read(address, count, values, Now()) ? BusFault::kNone : BusFault::kException;
  }
  BusFault WriteRegisters(int, int address, int count, const uint16_t* values) override {
    return model.Write(address, count, values, Now()) ? BusFault::kNone : BusFault::kException;
  }
  std::string LastError() const override { return "illegal data address"; }
  drivesim::DriveModel model;
};

// A statusword that never changes; or every request failing with fault.
class ScriptedTransport : public RegisterTransport {
 public:
  // Every word asked for gets the same statusword, whatever the address, so a position read
  // returns it too; the words are filled even when a fault is returned.
  BusFault ReadRegisters(int, int, int count, uint16_t* values) override {
    for (int i = 0; i < count; ++i) values[i] = statusword;
    return fault;
  }
  // Only the address and the first word are kept, and only when no fault is set, so with a fault
  // the list stays empty.
  BusFault WriteRegisters(int, int address, int, const uint16_t* values) override {
    if (fault == BusFault::kNone) writes.push_back({address, values[0]});
    return fault;
  }
  std::string LastError() const override { return "scripted"; }
  // The default that the no-transition test relies on staying in "switch on disabled".
  uint16_t statusword = 0x0240;
  BusFault fault = BusFault::kNone;
  std::vector<std::pair<int, uint16_t>> writes;
};

// A 50 ms response timeout ends the waits on a statusword that never changes quickly; 1 ms polling
// keeps the waits on the model short, and 5 s bounds a real motion.
DriveTiming FastTiming() {
  DriveTiming timing;
  timing.responseMs = 50;
  timing.motionMs = 5000;
  timing.pollMs = 1;
  return timing;
}

// A scale of 1000 increments per unit (1000 units/s gives the 1,000,000 checked by the enable
// test); 2.5 units at 1000 units/s arrive within a few milliseconds.
DriveSetup FastSetup() {
  DriveSetup setup;
  setup.scale = 1000.0;
  setup.speed = 1000.0;
  setup.acceleration = 100000.0;
  return setup;
}

// Members are built in declaration order: the transport is constructed from map, and drive keeps
// pointers to both, so map and transport must be declared first.
class Cia402DriveTest : public ::testing::Test {
 protected:
  RegisterMap map;
  ModelTransport transport{map};
  Cia402Drive drive{&transport, &map, FastSetup(), FastTiming()};
  // Returns the controlwords the model recorded from index first on; tests take the count before
  // an action so they compare only what that action wrote.
  std::vector<uint16_t> Since(size_t first) const {
    const std::vector<uint16_t>& all = transport.model.Controlwords();
    return std::vector<uint16_t>(all.begin() + static_cast<long>(first), all.end());
  }
};

TEST_F(Cia402DriveTest, EnableGoesShutdownSwitchOnEnableOperation) {
  ASSERT_EQ(drive.Enable(false), DRIVE_DONE) << drive.LastError();
  EXPECT_EQ(Since(0), (std::vector<uint16_t>{0x0006, 0x0007, 0x000F}));
  EXPECT_EQ(StateOf(transport.model.Statusword(Now())), DriveState::kOperationEnabled);
  // The profile is written in increments: 1000 units/s * 1000.
  uint16_t words[2];
  // Velocity is a 32-bit object over two registers, joined in the map's word order.
  ASSERT_TRUE(transport.model.Read(map.Address(kProfileVelocity), 2, words, Now()));
  EXPECT_EQ(map.Join(words), 1000000u);
}

// With a fault, Enable(false) writes nothing at all; Enable(true) writes 0x0000 and then 0x0080, a
// rising edge on bit 7, and only then the usual enable sequence.
TEST_F(Cia402DriveTest, FaultIsResetOnARisingEdgeOnlyWhenAsked) {
  ASSERT_EQ(drive.Enable(false), DRIVE_DONE);
  transport.model.Fault(Now());
  size_t before = transport.model.Controlwords().size();
  EXPECT_EQ(drive.Enable(false), DRIVE_FAULT);
  EXPECT_EQ(Since(before), std::vector<uint16_t>{});
  EXPECT_EQ(drive.Enable(true), DRIVE_DONE) << drive.LastError();
  EXPECT_EQ(Since(before), (std::vector<uint16_t>{0x0000, 0x0080, 0x0006, 0x0007, 0x000F}));
}

// An absolute move sets bits 4 and 5 on top of 0x000F (0x003F) and then drops them; relative moves
// also carry bit 6 on the falling word (0x004F), so 2.5 + (-1.0) ends at 1.5.
TEST_F(Cia402DriveTest, MoveUsesTheNewSetPointHandshakeAndArrives) {
  ASSERT_EQ(drive.Enable(false), DRIVE_DONE);
  size_t before = transport.model.Controlwords().size();
  ASSERT_EQ(drive.StartMove(2.5, false), DRIVE_DONE) << drive.LastError();
  EXPECT_EQ(Since(before), (std::vector<uint16_t>{0x003F, 0x000F}));
  ASSERT_EQ(drive.WaitArrived(), DRIVE_DONE) << drive.LastError();
  double position = 0.0;
  ASSERT_EQ(drive.ReadPosition(&position), DRIVE_DONE);
  EXPECT_DOUBLE_EQ(position, 2.5);
  // Relative: bit 6 with the set-point, added to where the axis is.
  before = transport.model.Controlwords().size();
  ASSERT_EQ(drive.StartMove(-1.0, true), DRIVE_DONE);
  EXPECT_EQ(Since(before), (std::vector<uint16_t>{0x007F, 0x004F}));
  ASSERT_EQ(drive.WaitArrived(), DRIVE_DONE);
  ASSERT_EQ(drive.ReadPosition(&position), DRIVE_DONE);
  EXPECT_DOUBLE_EQ(position, 1.5);
}

// Homing first writes 0x000F so that bit 4 then rises in 0x001F; afterwards the read must
// overwrite the 1.0 that position starts with and give 0.0.
TEST_F(Cia402DriveTest, HomingStartsOnBitFourAndEndsHomedAtZero) {
  ASSERT_EQ(drive.Enable(false), DRIVE_DONE);
  ASSERT_EQ(drive.StartMove(0.75, false), DRIVE_DONE);
  ASSERT_EQ(drive.WaitArrived(), DRIVE_DONE);
  EXPECT_FALSE(drive.Homed());
  size_t before = transport.model.Controlwords().size();
  ASSERT_EQ(drive.StartHoming(), DRIVE_DONE);
  ASSERT_EQ(drive.WaitHomed(), DRIVE_DONE) << drive.LastError();
  EXPECT_EQ(Since(before), (std::vector<uint16_t>{0x000F, 0x001F, 0x000F}));
  EXPECT_TRUE(drive.Homed());
  double position = 1.0;
  ASSERT_EQ(drive.ReadPosition(&position), DRIVE_DONE);
  EXPECT_EQ(position, 0.0);
}

// -20 units/s times scale 1000 gives -20000 in the target velocity; the joined word is cast to a
// signed value to read the sign back.
TEST_F(Cia402DriveTest, JogRunsInProfileVelocityUntilHalted) {
  ASSERT_EQ(drive.Enable(false), DRIVE_DONE);
  ASSERT_EQ(drive.Jog(-20.0), DRIVE_DONE);
  uint16_t words[2];
  ASSERT_TRUE(transport.model.Read(map.Address(kTargetVelocity), 2, words, Now()));
  EXPECT_EQ(static_cast<int32_t>(map.Join(words)), -20000);
  // Until the axis has left 0 (bounded: 20 units/s gives an increment in
  // well under a millisecond).
  double moved = 0.0;
  // Bounded at 100000 polls so that a model that never moves fails the test instead of hanging.
  for (int polls = 0; polls < 100000 && moved == 0.0; ++polls) ASSERT_EQ(drive.ReadPosition(&moved), DRIVE_DONE);
  ASSERT_EQ(drive.Halt(), DRIVE_DONE);
  // Halt sets bit 8 over 0x000F; the two reads start at different values, so equal results show
  // the axis stopped, not leftover values.
  EXPECT_EQ(transport.model.Controlword(), 0x010F);
  double first = 0.0, second = 1.0;
  ASSERT_EQ(drive.ReadPosition(&first), DRIVE_DONE);
  ASSERT_EQ(drive.ReadPosition(&second), DRIVE_DONE);
  EXPECT_EQ(first, second);
  EXPECT_LT(first, 0.0);
}

// 100 units at 1 unit/s take at least 100 s against a 20 ms motion bound, so the wait must end
// with DRIVE_MOTIONTIMEOUT and name the bit it waited for.
TEST(Cia402DriveBounds, AMotionLongerThanTheMotionTimeoutEndsTheWait) {
  RegisterMap map;
  ModelTransport transport(map);
  DriveSetup slow = FastSetup();
  slow.speed = 1.0;  // 100 units take 100 s
  DriveTiming timing = FastTiming();
  timing.motionMs = 20;
  Cia402Drive drive(&transport, &map, slow, timing);
  ASSERT_EQ(drive.Enable(false), DRIVE_DONE);
  ASSERT_EQ(drive.StartMove(100.0, false), DRIVE_DONE);
  EXPECT_EQ(drive.WaitArrived(), DRIVE_MOTIONTIMEOUT);
  EXPECT_NE(drive.LastError().find("target reached"), std::string::npos) << drive.LastError();
}

// A fresh drive was never enabled, so both motion calls return DRIVE_DISABLED before any
// controlword is written.
TEST_F(Cia402DriveTest, MotionInAnotherStateThanOperationEnabledIsRefused) {
  EXPECT_EQ(drive.StartMove(1.0, false), DRIVE_DISABLED);
  EXPECT_EQ(drive.Jog(1.0), DRIVE_DISABLED);
  EXPECT_EQ(transport.model.Controlwords(), std::vector<uint16_t>{});
}

// After the shutdown word 0x0006 to register 0, the statusword never changes, so the wait ends
// after responseMs and a single write shows that no later step was tried.
TEST(Cia402DriveScripted, AStateThatNeverComesEndsTheWaitWithNoTransition) {
  RegisterMap map;
  ScriptedTransport transport;  // stays "switch on disabled"
  Cia402Drive drive(&transport, &map, FastSetup(), FastTiming());
  EXPECT_EQ(drive.Enable(false), DRIVE_NOTRANSITION);
  EXPECT_NE(drive.LastError().find("ready to switch on"), std::string::npos) << drive.LastError();
  ASSERT_EQ(transport.writes.size(), 1u);
  EXPECT_EQ(transport.writes[0], (std::pair<int, uint16_t>{0, 0x0006}));
}

// A new map, transport and drive for each case; both a state change and a plain read must return
// the word for that fault, and LastError must carry the transport's own text.
TEST(Cia402DriveScripted, TransportFailuresBecomeTheirResultWords) {
  const struct {
    BusFault fault;
    int32_t result;
  } kCases[] = {
      {BusFault::kConnect, DRIVE_NOCONNECTION},
      {BusFault::kTimeout, DRIVE_TIMEOUT},
      {BusFault::kException, DRIVE_EXCEPTION},
      {BusFault::kIo, DRIVE_IO},
  };
  for (const auto& c : kCases) {
    RegisterMap map;
    ScriptedTransport transport;
    transport.fault = c.fault;
    Cia402Drive drive(&transport, &map, FastSetup(), FastTiming());
    EXPECT_EQ(drive.Enable(true), c.result);
    double position = 0.0;
    EXPECT_EQ(drive.ReadPosition(&position), c.result);
    EXPECT_NE(drive.LastError().find("scripted"), std::string::npos);
  }
}

// 70000 is 0x00011170, so its words are 0x0001 and 0x1170; 0xFFFFF830 is -2000 as int32 and checks
// that the high word keeps the sign bits. Join must undo Split in either order.
TEST(RegisterMapWords, ThirtyTwoBitValuesSplitInTheConfiguredWordOrder) {
  const struct {
    WordOrder order;
    uint32_t value;
    uint16_t first, second;
  } kCases[] = {
      {WordOrder::kHighFirst, 70000u, 0x0001, 0x1170},
      {WordOrder::kLowFirst, 70000u, 0x1170, 0x0001},
      {WordOrder::kHighFirst, 0xFFFFF830u, 0xFFFF, 0xF830},
      {WordOrder::kLowFirst, 0xFFFFF830u, 0xF830, 0xFFFF},
  };
  for (const auto& c : kCases) {
    RegisterMap map;
    map.SetOrder(c.order);
    uint16_t words[2];
    map.Split(c.value, words);
    EXPECT_EQ(words[0], c.first);
    EXPECT_EQ(words[1], c.second);
    EXPECT_EQ(map.Join(words), c.value);
  }
}

// Parse takes a hex index or a name and gives 0 for an index it does not know; after Place at 100,
// the two-word object covers 100 and 101, so End becomes 102.
TEST(RegisterMapWords, ObjectsAreFoundByNameOrNumberAndCanBeMoved) {
  RegisterMap map;
  EXPECT_EQ(RegisterMap::Parse("0x6041"), kStatusword);
  EXPECT_EQ(RegisterMap::Parse("target-position"), kTargetPosition);
  EXPECT_EQ(RegisterMap::Parse("0x1234"), 0);
  EXPECT_EQ(map.Address(kTargetPosition), 4);
  ASSERT_TRUE(map.Place(kTargetPosition, 100));
  EXPECT_EQ(map.ObjectAt(101), kTargetPosition);
  EXPECT_EQ(map.End(), 102);
}

}  // namespace
