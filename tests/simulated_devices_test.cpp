// The host's simulated carriage, scanner and point (module MotionSimulation), first
// on their own: the carriage's kinematics and its two conversions being each
// other's inverse, the scanner's readings, arming and kept writes, the
// point's coordinates. Then the carriage map, scanner, run program,
// position, verify position and jog steps driven end to end against them and
// the simulated controller, bound the way a host binds them.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <math.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Geometry.h"
#include "HostComponents.h"
#include "HostFixture.h"
#include "HostMotion.h"
#include "MCCarriageMapStep.h"
#include "MCHomeStep.h"
#include "MCJog.h"
#include "MCPosition.h"
#include "MCRunProgram.h"
#include "MCScannerReadStep.h"
#include "MCScannerWriteStep.h"
#include "MCVerifyPos.h"
#include "MotionStepHarness.h"
#include "RecordingCarriage.h"
#include "StepInputs.h"
#include "StepVerbs.h"
#include "TextOf.h"

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::Pointwise;

namespace {

// Runs each simulated device through the host by component name and reaches it through two kinds
// of interface: the device interface the steps use, and a bench interface that configures the
// simulation and reports what happened to it. Small helpers turn host vectors, points and points
// collections into plain C++ values, so one expectation can compare a whole reading. The fixtures
// take their interfaces in SetUp and release them before the host fixture tears down. The
// end-to-end tests create steps and bind a device as input 0. They wire later steps to earlier
// steps' parameters through a named context and monikers, turn the steps on in order, then check
// step parameters, bench counters and the controller's call log.
const double kTolerance = 1e-9;

// Creates a host object by component name and casts it to I; the caller owns the result, which is
// why every caller attaches it without adding a reference.
template <class I>
I* NewHostObject(const wchar_t* component, const IID& iid) {
  return static_cast<I*>(CreateObject(RefOf(component), &iid));
}

// Builds a host vector holding values in order, or returns nullptr if the vector cannot be
// created; the count is set first so that every put_Item index is in range.
IDblVector* NewVector(const std::vector<double>& values) {
  IDblVector* vector = BASEObject::CreateDBLVector();
  if (!vector) return nullptr;
  vector->put_Count(static_cast<LONG>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) vector->put_Item(static_cast<LONG>(i), values[i]);
  return vector;
}

// Compares exactly, so a NaN coordinate never matches; a point that CoordinatesOf could not read
// always fails an expectation.
struct Coordinates {
  double x, y, z;
  bool operator==(const Coordinates& other) const { return x == other.x && y == other.y && z == other.z; }
};

// Lets gtest print coordinates in failure messages instead of raw bytes.
void PrintTo(const Coordinates& c, std::ostream* out) { *out << "(" << c.x << ", " << c.y << ", " << c.z << ")"; }

// Starts from NaN so that an object without IPoint yields coordinates that never compare equal.
Coordinates CoordinatesOf(IUnknown* object) {
  Coordinates c = {NAN, NAN, NAN};
  SmartPtrIID<IPoint, &IID_IPoint> point(object);
  if (point) point->get_Coordinates(&c.x, &c.y, &c.z);
  return c;
}

// The points of a scanner's points object.
std::vector<Coordinates> PointsOf(IUnknown* points) {
  // An object without ISimpleCollection gives an empty list rather than a failure, and each item
  // goes through CoordinatesOf, so a non-point item shows up as NaN.
  std::vector<Coordinates> result;
  SmartPtrIID<ISimpleCollection, &IID_ISimpleCollection> collection(points);
  if (!collection) return result;
  LONG count = 0;
  collection->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    SmartPtrAttach<IUnknown> item;
    collection->get_Item(i, &item);
    result.push_back(CoordinatesOf(item));
  }
  return result;
}

// Builds numbered parameter names, for example ("InputPos", 2) gives "InputPos2".
std::wstring Member(const wchar_t* prefix, int k) { return prefix + std::to_wstring(k); }

// Point ----------------------------------------------------------------------------------------

class SimulatedPointTest : public HostFixture {};

TEST_F(SimulatedPointTest, IsSetThroughItsEditSideAndNamesItself) {
  SmartPtrAttach<IPoint> point(NewHostObject<IPoint>(L"Point", IID_IPoint));
  ASSERT_NE(point.Get(), nullptr);
  // A new point starts at the origin.
  EXPECT_EQ(CoordinatesOf(point), (Coordinates{0, 0, 0}));
  SmartPtrIID<IPointEdit, &IID_IPointEdit> edit(point.Get());
  ASSERT_NE(edit.Get(), nullptr);
  EXPECT_EQ(edit->put_Coordinates(1.5, -2.0, 1e6), S_OK);
  EXPECT_EQ(CoordinatesOf(point), (Coordinates{1.5, -2.0, 1e6}));
  double x = 7;
  // A null output pointer fails the whole call, even though only y and z are missing.
  EXPECT_EQ(point->get_Coordinates(&x, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(x, 7) << "nothing is written when an output is missing";
  SmartPtrIID<IObjectInfo, &IID_IObjectInfo> info(point.Get());
  tagREFString name = {0, nullptr};
  ASSERT_NE(info.Get(), nullptr);
  info->GetName(0, &name);
  EXPECT_EQ(std::wstring(name.m_Text, name.m_Length), L"Point");
}

// Carriage -------------------------------------------------------------------------------------

class SimulatedCarriageTest : public HostFixture {
 protected:
  // An ASSERT here stops the test before its body, so every test can rely on both m_Carriage and
  // m_Bench.
  void SetUp() override {
    HostFixture::SetUp();
    m_Carriage.Attach(NewHostObject<ICarriage>(L"SimulatedCarriage", IID_ICarriage));
    ASSERT_NE(m_Carriage.Get(), nullptr);
    // m_Bench is the same object seen through its bench interface, which sets joint count, link
    // lengths and elbow.
    m_Bench = SmartPtrIID<ISimulatedCarriage, &IID_ISimulatedCarriage>(m_Carriage.Get()).Get();
    ASSERT_NE(m_Bench.Get(), nullptr);
  }
  void TearDown() override {
    m_Bench.Release();
    m_Carriage.Release();
    HostFixture::TearDown();
  }

  // Passes the joint values to JointToWorld, which hands back a new vector; status, if given,
  // receives the call's result.
  std::vector<double> ToWorld(const std::vector<double>& joints, LONG* status = nullptr) {
    SmartPtrAttach<IDblVector> in(NewVector(joints));
    SmartPtrAttach<IDblVector> out;
    LONG result = m_Carriage->JointToWorld(in, &out);
    if (status) *status = result;
    return VectorEntries(out);
  }
  // Converts into a vector of room entries preset to -1.
  std::vector<double> ToJoints(const std::vector<double>& world, size_t room, LONG* status = nullptr) {
    // The -1 presets show which entries WorldToJoint left untouched, both when it refuses a point
    // and when the vector is longer than the joint count.
    SmartPtrAttach<IDblVector> in(NewVector(world));
    SmartPtrAttach<IDblVector> out(NewVector(std::vector<double>(room, -1.0)));
    LONG result = m_Carriage->WorldToJoint(in, out);
    if (status) *status = result;
    return VectorEntries(out);
  }
  SHORT JointCount() {
    SHORT count = 0;
    m_Carriage->get_JointCount(&count);
    return count;
  }

  SmartPtr<ICarriage> m_Carriage;
  SmartPtr<ISimulatedCarriage> m_Bench;
};

// The defaults every other carriage test starts from unless it sets its own.
TEST_F(SimulatedCarriageTest, ANewCarriageIsAThreeJointArmOf200And150) {
  EXPECT_EQ(JointCount(), 3);
  double first = 0, second = 0;
  EXPECT_EQ(m_Bench->GetLinkLengths(&first, &second), S_OK);
  EXPECT_EQ(first, 200.0);
  EXPECT_EQ(second, 150.0);
}

TEST_F(SimulatedCarriageTest, JointToWorldFollowsTheArm) {
  struct Case {
    std::vector<double> joints;
    std::vector<double> world;
  };
  // Angles are in degrees and the second joint is relative to the first; the third joint passes
  // straight through as z. For {0, 90, -4}: x = 200·cos 0 + 150·cos 90 = 200, y = 0 + 150·sin 90 =
  // 150, z = -4. For {0, 180}: x = 200 - 150 = 50.
  const Case cases[] = {
      {{0, 0, 12.5}, {350, 0, 12.5}},
      {{90, 0, 0}, {0, 350, 0}},
      {{0, 90, -4}, {200, 150, -4}},
      {{90, -90, 0}, {150, 200, 0}},
      {{180, 0, 0}, {-350, 0, 0}},
      {{0, 180, 0}, {50, 0, 0}},
      {{45}, {200 * M_SQRT1_2 + 150 * M_SQRT1_2, 200 * M_SQRT1_2 + 150 * M_SQRT1_2, 0}},  // missing joints are 0
  };
  for (const Case& c : cases) {
    LONG status = E_FAIL;
    EXPECT_THAT(ToWorld(c.joints, &status), Pointwise(DoubleNear(kTolerance), c.world));
    EXPECT_EQ(status, S_OK);
  }
}

TEST_F(SimulatedCarriageTest, WorldToJointThenJointToWorldGivesThePointBack) {
  // Both elbow settings are tried, because most reachable points have two joint solutions and the
  // carriage must pick the one it was told.
  for (LONG elbow : {SIMULATEDCARRIAGE_ELBOW_POSITIVE, SIMULATEDCARRIAGE_ELBOW_NEGATIVE}) {
    ASSERT_EQ(m_Bench->SetElbow(elbow), S_OK);
    // A 17 by 17 grid with a step of 42.5; with links of 200 and 150 the reach runs from 50 to
    // 350, and points closer than 5 to either edge are skipped.
    for (double x = -340; x <= 340; x += 42.5) {
      for (double y = -340; y <= 340; y += 42.5) {
        double reach = hypot(x, y);
        if (reach < 55 || reach > 345) continue;  // inside the reach, off its edges
        // x - y is only a third coordinate that differs from point to point, so the pass-through
        // joint is checked as well.
        std::vector<double> world = {x, y, x - y};
        LONG status = E_FAIL;
        std::vector<double> joints = ToJoints(world, 3, &status);
        ASSERT_EQ(status, S_OK) << x << ", " << y;
        // A positive elbow must give a second joint of at least 0, and a negative elbow a negative
        // one.
        EXPECT_EQ(joints[1] >= 0, elbow > 0) << "the elbow the carriage was told";
        EXPECT_THAT(ToWorld(joints), Pointwise(DoubleNear(1e-8), world)) << x << ", " << y;
      }
    }
  }
}

TEST_F(SimulatedCarriageTest, JointToWorldThenWorldToJointGivesTheJointsBack) {
  // Six joints and other link lengths show that the round trip does not rely on the defaults.
  ASSERT_EQ(m_Bench->SetJointCount(6), S_OK);
  ASSERT_EQ(m_Bench->SetLinkLengths(300, 120), S_OK);
  for (double q1 = -170; q1 <= 180; q1 += 35) {
    // The second joint stays between 5 and 155 degrees, away from 0 and 180, where the two elbow
    // solutions coincide and the original sign could not come back.
    for (double q2 = 5; q2 < 180; q2 += 25) {
      for (LONG elbow : {SIMULATEDCARRIAGE_ELBOW_POSITIVE, SIMULATEDCARRIAGE_ELBOW_NEGATIVE}) {
        ASSERT_EQ(m_Bench->SetElbow(elbow), S_OK);
        std::vector<double> joints = {q1, elbow * q2, 17.5, -30, 4, -5};
        std::vector<double> world = ToWorld(joints);
        ASSERT_EQ(world.size(), 6u);
        // The fourth world entry is the sum of the planar joint angles: q1, the signed elbow angle
        // and the fourth joint's -30.
        EXPECT_NEAR(world[3], q1 + elbow * q2 - 30, kTolerance) << "the tool's angle";
        EXPECT_THAT(ToJoints(world, 6), Pointwise(DoubleNear(1e-8), joints)) << q1 << ", " << elbow * q2;
      }
    }
  }
}

TEST_F(SimulatedCarriageTest, VectorsFollowTheJointCount) {
  // The input holds ten joints, more than any count tried; the output always has exactly the
  // carriage's joint count.
  for (SHORT count : {2, 3, 4, 8}) {
    ASSERT_EQ(m_Bench->SetJointCount(count), S_OK);
    EXPECT_EQ(JointCount(), count);
    EXPECT_EQ(ToWorld({0, 0, 1, 2, 3, 4, 5, 6, 7, 8}).size(), static_cast<size_t>(count));
  }
  ASSERT_EQ(m_Bench->SetJointCount(3), S_OK);
  // {350, 0, 9} is the arm fully stretched, which gives joints 0, 0, 9; only the entries that fit
  // in the output are written, and the rest keep their -1.
  EXPECT_THAT(ToJoints({350, 0, 9}, 2), ElementsAre(0, 0)) << "a smaller vector gets what fits";
  EXPECT_THAT(ToJoints({350, 0, 9}, 5), ElementsAre(0, 0, 9, -1, -1)) << "a larger one keeps the rest";

  SmartPtrAttach<IDblVector> joints(NewVector({0, 0, 0}));
  SmartPtrAttach<IDblVector> first, second;
  ASSERT_EQ(m_Carriage->JointToWorld(joints, &first), S_OK);
  ASSERT_EQ(m_Carriage->JointToWorld(joints, &second), S_OK);
  EXPECT_NE(first.Get(), second.Get()) << "every conversion hands out a new vector";
  EXPECT_NE(first.Get(), joints.Get());
}

TEST_F(SimulatedCarriageTest, RefusesPointsOutOfReachAndBadSettings) {
  // 400 is beyond the maximum reach of 350, and hypot(10, 20) ≈ 22.4 is inside the minimum of 50;
  // a NaN or infinite coordinate is refused too, and none of them touches the output.
  for (std::vector<double> world : {std::vector<double>{400, 0, 0}, std::vector<double>{10, 20, 0},
                                    std::vector<double>{NAN, 0, 0}, std::vector<double>{100, 100, INFINITY}}) {
    LONG status = S_OK;
    EXPECT_THAT(ToJoints(world, 3, &status), ElementsAre(-1, -1, -1));
    EXPECT_EQ(status, E_FAIL);
  }
  LONG edge = E_FAIL;
  // Reach 350 equals 200 + 150 exactly, and the looser tolerance allows for rounding at the fully
  // stretched pose.
  EXPECT_THAT(ToJoints({350, 0, 0}, 3, &edge), Pointwise(DoubleNear(1e-6), std::vector<double>{0, 0, 0}));
  EXPECT_EQ(edge, S_OK) << "the edge of the reach is reached";

  // 1 and 9 are refused, while 2, 3, 4 and 8 are accepted elsewhere; a refused setting leaves the
  // joint count at 3.
  EXPECT_EQ(m_Bench->SetJointCount(1), E_INVALIDARG);
  EXPECT_EQ(m_Bench->SetJointCount(9), E_INVALIDARG);
  EXPECT_EQ(m_Bench->SetLinkLengths(0, 100), E_INVALIDARG);
  EXPECT_EQ(m_Bench->SetLinkLengths(100, NAN), E_INVALIDARG);
  EXPECT_EQ(m_Bench->SetElbow(0), E_INVALIDARG);
  EXPECT_EQ(JointCount(), 3);

  SmartPtrAttach<IDblVector> vector(NewVector({1}));
  IDblVector* world = vector.Get();
  // A null input also clears the output pointer, so callers never see the vector they passed in.
  EXPECT_EQ(m_Carriage->JointToWorld(nullptr, &world), E_POINTER);
  EXPECT_EQ(world, nullptr);
  EXPECT_EQ(m_Carriage->WorldToJoint(vector, nullptr), E_POINTER);
  EXPECT_EQ(m_Carriage->WorldToJoint(nullptr, vector), E_POINTER);
}

// Scanner ---------------------------------------------------------------------------------------

class SimulatedScannerTest : public HostFixture {
 protected:
  // m_Bench configures the profile and reports counts and kept writes; m_Writer is the write side
  // of the same scanner.
  void SetUp() override {
    HostFixture::SetUp();
    m_Scanner.Attach(NewHostObject<IMCScanner>(L"SimulatedScanner", IID_IMCScanner));
    ASSERT_NE(m_Scanner.Get(), nullptr);
    m_Bench = SmartPtrIID<ISimulatedScanner, &IID_ISimulatedScanner>(m_Scanner.Get()).Get();
    m_Writer = SmartPtrIID<IMCScannerWrite, &IID_IMCScannerWrite>(m_Scanner.Get()).Get();
    ASSERT_NE(m_Bench.Get(), nullptr);
    ASSERT_NE(m_Writer.Get(), nullptr);
  }
  void TearDown() override {
    m_Writer.Release();
    m_Bench.Release();
    m_Scanner.Release();
    HostFixture::TearDown();
  }

  struct Reading {
    LONG status;
    std::vector<Coordinates> points;
    std::vector<double> raw;
    double time;
    LONG counter;
  };
  // Returns the status, points, raw ranges, time and counter of one Read; time and counter are
  // preset to -1 so a missing output is visible.
  Reading Read(SHORT fill, SHORT zeros) {
    Reading reading = {E_FAIL, {}, {}, -1.0, -1};
    SmartPtrAttach<IUnknown> points, raw;
    reading.status = m_Scanner->Read(fill, zeros, &points, &raw, &reading.time, &reading.counter);
    reading.points = PointsOf(points);
    SmartPtrIID<IDblVector, &IID_IDblVector> ranges(raw.Get());
    reading.raw = VectorEntries(ranges);
    return reading;
  }
  // which selects one of the bench's three counts: 0 arms, 1 reads, 2 writes.
  LONG Count(int which) {
    LONG counts[3] = {-1, -1, -1};
    m_Bench->GetCounts(&counts[0], &counts[1], &counts[2]);
    return counts[which];
  }

  SmartPtr<IMCScanner> m_Scanner;
  SmartPtr<ISimulatedScanner> m_Bench;
  SmartPtr<IMCScannerWrite> m_Writer;
};

TEST_F(SimulatedScannerTest, LaysTheGrooveIntoTheChosenPlane) {
  // The groove: lateral -20..15 with returns, 20 without.
  const double ranges[] = {100, 100, 100, 105, 110, 105, 100, 100};
  std::vector<Coordinates> xy, xz, yz;
  for (int i = 0; i < 8; ++i) {
    // For i = 4: u = -20 + 20 = 0 with range 110, which gives (0, 110, 0) in XY, (0, 0, 110) in XZ
    // and (0, 0, 110) in YZ.
    double u = -20 + 5 * i;
    xy.push_back({u, ranges[i], 0});
    xz.push_back({u, 0, ranges[i]});
    yz.push_back({0, u, ranges[i]});
  }
  // The fill code picks the plane: the lateral position goes on the first axis of the plane and
  // the range on the second.
  EXPECT_EQ(Read(SIMULATEDSCANNER_FILL_XY, 0).points, xy);
  EXPECT_EQ(Read(SIMULATEDSCANNER_FILL_XZ, 0).points, xz);
  EXPECT_EQ(Read(SIMULATEDSCANNER_FILL_YZ, 0).points, yz);

  std::vector<Coordinates> withZeros = yz;
  withZeros.push_back({0, 0, 0});
  // A second argument of 1 appends one zero sample, which shows up as an origin point and as a raw
  // range of 0.
  Reading zeros = Read(SIMULATEDSCANNER_FILL_YZ, 1);
  EXPECT_EQ(zeros.points, withZeros) << "one point per sample";
  EXPECT_THAT(zeros.raw, ElementsAre(100, 100, 100, 105, 110, 105, 100, 100, 0));
}

TEST_F(SimulatedScannerTest, EveryReadingCountsAndIsTimed) {
  // Fill codes 0, 1 and 2 are all accepted, and a zero count of 1 does not change the counting.
  Reading first = Read(0, 0);
  Reading second = Read(1, 0);
  Reading third = Read(2, 1);
  EXPECT_EQ(first.status, S_OK);
  EXPECT_EQ(first.counter, 1);
  EXPECT_EQ(second.counter, 2);
  EXPECT_EQ(third.counter, 3);
  // Times never go backwards between readings.
  EXPECT_GE(first.time, 0.0);
  EXPECT_LE(first.time, second.time);
  EXPECT_LE(second.time, third.time);
  EXPECT_EQ(Count(1), 3);
}

TEST_F(SimulatedScannerTest, AnotherFillCodeMakesNoReading) {
  // 3 is just past the last valid fill code and -1 is just before the first; a refused read writes
  // none of its outputs.
  for (SHORT fill : {3, -1}) {
    SmartPtrAttach<IUnknown> points, raw;
    double time = 42.0;
    LONG counter = 42;
    EXPECT_EQ(m_Scanner->Read(fill, 0, &points, &raw, &time, &counter), E_INVALIDARG);
    EXPECT_EQ(points.Get(), nullptr);
    EXPECT_EQ(raw.Get(), nullptr);
    EXPECT_EQ(time, 42.0);
    EXPECT_EQ(counter, 42);
  }
  EXPECT_EQ(Read(0, 0).counter, 1) << "refused readings are not counted";
}

TEST_F(SimulatedScannerTest, ArmingLastsUntilTheNextReading) {
  LONG armed = -1;
  m_Bench->get_Armed(&armed);
  EXPECT_EQ(armed, 0);
  // Arming twice still leaves the scanner armed once, but both calls are counted.
  EXPECT_EQ(m_Scanner->Arm(), S_OK);
  EXPECT_EQ(m_Scanner->Arm(), S_OK);
  m_Bench->get_Armed(&armed);
  EXPECT_EQ(armed, 1);
  // Any reading disarms the scanner, whatever its fill code.
  Read(0, 0);
  m_Bench->get_Armed(&armed);
  EXPECT_EQ(armed, 0);
  EXPECT_EQ(Count(0), 2);
}

TEST_F(SimulatedScannerTest, AProfileOfItsOwn) {
  SmartPtrAttach<IDblVector> lateral(NewVector({1, 2, 3}));
  // A NaN range is a sample without a return: it gives no point, and the raw vector holds 0 in its
  // place.
  SmartPtrAttach<IDblVector> range(NewVector({10, NAN, 30}));
  SmartPtrAttach<IDblVector> shorter(NewVector({10, 20}));
  // Lateral and range vectors of different lengths are refused, as is a missing vector.
  EXPECT_EQ(m_Bench->SetProfile(lateral, shorter), E_INVALIDARG);
  EXPECT_EQ(m_Bench->SetProfile(nullptr, range), E_POINTER);
  EXPECT_EQ(Read(0, 0).points.size(), 8u) << "a refused profile changes nothing";
  ASSERT_EQ(m_Bench->SetProfile(lateral, range), S_OK);
  Reading reading = Read(SIMULATEDSCANNER_FILL_XY, 0);
  EXPECT_EQ(reading.points, (std::vector<Coordinates>{{1, 10, 0}, {3, 30, 0}}));
  EXPECT_THAT(reading.raw, ElementsAre(10, 0, 30));
}

TEST_F(SimulatedScannerTest, KeepsWhatItWasGivenToWrite) {
  SmartPtrAttach<IVariant> first(IVCreate(1));
  SmartPtrAttach<IVariant> second(IVCreate(2));
  EXPECT_EQ(m_Writer->Write(first), S_OK);
  // A null write is accepted and takes a slot of its own, which GetWritten later reports as
  // S_FALSE with no object.
  EXPECT_EQ(m_Writer->Write(nullptr), S_OK);
  EXPECT_EQ(m_Writer->Write(second), S_OK);
  EXPECT_EQ(Count(2), 3);
  SmartPtrAttach<IUnknown> kept;
  EXPECT_EQ(m_Bench->GetWritten(0, &kept), S_OK);
  EXPECT_TRUE(IsSameObject(kept, first));
  kept.Release();
  EXPECT_EQ(m_Bench->GetWritten(1, &kept), S_FALSE);
  EXPECT_EQ(kept.Get(), nullptr);
  EXPECT_EQ(m_Bench->GetWritten(2, &kept), S_OK);
  EXPECT_TRUE(IsSameObject(kept, second));
  kept.Release();
  // Index 3 is past the three kept writes.
  EXPECT_EQ(m_Bench->GetWritten(3, &kept), E_INVALIDARG);

  // After SIMULATEDSCANNER_WRITELIMIT more writes only the last SIMULATEDSCANNER_WRITELIMIT are
  // kept, so index 0 now holds a later write of second and the limit itself is out of range.
  for (LONG i = 0; i < SIMULATEDSCANNER_WRITELIMIT; ++i) m_Writer->Write(second);
  EXPECT_EQ(m_Bench->GetWritten(SIMULATEDSCANNER_WRITELIMIT, &kept), E_INVALIDARG);
  EXPECT_EQ(m_Bench->GetWritten(0, &kept), S_OK);
  EXPECT_TRUE(IsSameObject(kept, second)) << "the oldest writes make way";
}

TEST_F(SimulatedScannerTest, ReadingsFromSeveralThreadsEachGetTheirOwnCounter) {
  const int kThreads = 4;
  const int kReadings = 50;
  std::vector<std::vector<LONG>> counters(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes only its own counters entry, so the vectors need no lock.
    threads.emplace_back([this, t, &counters] {
      for (int i = 0; i < kReadings; ++i) {
        m_Scanner->Arm();
        SmartPtrAttach<IUnknown> points, raw;
        double time = 0;
        LONG counter = 0;
        // i % 3 cycles through the three valid fill codes, so every read should succeed; a failed
        // read would show up as a missing counter.
        if (m_Scanner->Read(static_cast<SHORT>(i % 3), 0, &points, &raw, &time, &counter) == S_OK) {
          counters[t].push_back(counter);
        }
        // The points are written even if the read failed, so the write count stays exactly one per
        // iteration.
        m_Writer->Write(points);
      }
    });
  }
  // Replaces the profile while readings are being taken; the counter checks do not depend on which
  // profile a reading used.
  std::thread profiles([this] {
    for (int i = 0; i < kReadings; ++i) {
      SmartPtrAttach<IDblVector> lateral(NewVector({0, 1}));
      SmartPtrAttach<IDblVector> range(NewVector({5, 6}));
      m_Bench->SetProfile(lateral, range);
    }
  });
  for (std::thread& thread : threads) thread.join();
  profiles.join();

  std::set<LONG> seen;
  for (const std::vector<LONG>& values : counters) seen.insert(values.begin(), values.end());
  // 200 distinct counters from 1 to 200 mean that no two readings shared a number and none was
  // skipped.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kReadings));
  EXPECT_EQ(*seen.begin(), 1);
  EXPECT_EQ(*seen.rbegin(), kThreads * kReadings);
  EXPECT_EQ(Count(0), kThreads * kReadings);
  EXPECT_EQ(Count(2), kThreads * kReadings);
}

TEST_F(SimulatedCarriageTest, ConversionsWhileTheArmIsReconfigured) {
  // Changes link lengths, elbow and joint count (3 to 6) while three other threads convert, so
  // only the vector sizes can be checked.
  std::thread configure([this] {
    for (int i = 0; i < 200; ++i) {
      m_Bench->SetLinkLengths(200 + i % 7, 150);
      m_Bench->SetElbow(i % 2 ? SIMULATEDCARRIAGE_ELBOW_NEGATIVE : SIMULATEDCARRIAGE_ELBOW_POSITIVE);
      m_Bench->SetJointCount(static_cast<SHORT>(3 + i % 4));
    }
  });
  std::vector<std::thread> converters;
  for (int t = 0; t < 3; ++t) {
    converters.emplace_back([this] {
      for (int i = 0; i < 200; ++i) {
        std::vector<double> world = ToWorld({10.0 * i, 45, 3});
        // Whatever joint count a conversion saw, it lies between 3 and 6.
        EXPECT_GE(world.size(), 3u);
        EXPECT_LE(world.size(), 6u);
        // Its result and status are ignored; this call only has to run alongside the
        // reconfiguration.
        ToJoints({250, 50, 1}, 3);
      }
    });
  }
  configure.join();
  for (std::thread& thread : converters) thread.join();
}

// End to end -------------------------------------------------------------------------------------

class DevicesEndToEndTest : public HostFixture {
 protected:
  // The EXPECT records a failed creation but does not stop the test; the caller's later ASSERTs on
  // binding fail instead.
  SmartPtr<IUnknown> NewStep(CREATEFUNCTION create) {
    SmartPtr<IUnknown> step;
    step.Attach(NewStepObject(create));
    EXPECT_NE(step.Get(), nullptr);
    return step;
  }
};

TEST_F(DevicesEndToEndTest, TwoCarriageMapStepsTakeJointsToTheWorldAndBack) {
  SmartPtrAttach<IUnknown> carriage(NewHostObject<IUnknown>(L"SimulatedCarriage", IID_IUnknown));
  ASSERT_NE(carriage.Get(), nullptr);
  SmartPtr<IUnknown> forward = NewStep(&CMCCarriageMapStep::_CreateInstance);
  SmartPtr<IUnknown> back = NewStep(&CMCCarriageMapStep::_CreateInstance);
  // Both steps use the same carriage object as input 0.
  ASSERT_EQ(BindStepInput(forward, 0, carriage), S_OK);
  ASSERT_EQ(BindStepInput(back, 0, carriage), S_OK);
  SetStepLong(forward, L"NbAxis", 3);
  // JointToWorld set to 1 makes forward convert joints to world, and 0 makes back convert world to
  // joints.
  SetStepLong(forward, L"JointToWorld", 1);
  SetStepDouble(forward, L"InputPos1", 30);
  SetStepDouble(forward, L"InputPos2", 60);
  SetStepDouble(forward, L"InputPos3", 5);
  SetStepLong(back, L"NbAxis", 3);
  SetStepLong(back, L"JointToWorld", 0);

  // The second step's inputs are the first step's outputs.
  SmartPtrAttach<INamedCollection> context(NewContext(L"Forward", forward));
  // Binds back's InputPos1..3 to the monikers Forward.OutputPos1..3, which are resolved through
  // the context that names forward "Forward".
  for (int k = 1; k <= 3; ++k) {
    std::wstring source = Member(L"Forward.OutputPos", k);
    SmartPtrAttach<IUnknown> binding(NewMonikerBinding(source.c_str()));
    ASSERT_EQ(BindStepParameter(back, Member(L"InputPos", k).c_str(), binding), S_OK);
  }
  ASSERT_EQ(BindStepTo(back, context), S_OK);

  // forward has to run first, so that back reads outputs that are already computed.
  ASSERT_EQ(TurnOnStep(forward), S_OK);
  ASSERT_EQ(TurnOnStep(back), S_OK);
  // x = 200·cos 30 + 150·cos(30 + 60) = 200·cos 30 ≈ 173.2; y = 200·sin 30 + 150·sin 90 = 100 +
  // 150 = 250.
  EXPECT_NEAR(StepDouble(forward, L"OutputPos1"), 200 * cos(M_PI / 6), 1e-9);  // cos(90 deg) = 0
  EXPECT_NEAR(StepDouble(forward, L"OutputPos2"), 200 * sin(M_PI / 6) + 150, 1e-9);
  // The default positive elbow gives back the positive second joint of 60.
  EXPECT_NEAR(StepDouble(back, L"OutputPos1"), 30, 1e-9);
  EXPECT_NEAR(StepDouble(back, L"OutputPos2"), 60, 1e-9);
  EXPECT_NEAR(StepDouble(back, L"OutputPos3"), 5, 1e-9);
  EXPECT_EQ(StepValue(back, L"OutputPos4"), L"i:0") << "three joints, three outputs";
}

TEST_F(DevicesEndToEndTest, AReadingIsPublishedAndWrittenBack) {
  // bench reads the arm, read and write counts and the kept writes of the same scanner the steps
  // use.
  SmartPtrAttach<IUnknown> scanner(NewHostObject<IUnknown>(L"SimulatedScanner", IID_IUnknown));
  SmartPtrIID<ISimulatedScanner, &IID_ISimulatedScanner> bench(scanner.Get());
  ASSERT_NE(bench.Get(), nullptr);
  SmartPtr<IUnknown> reader = NewStep(&CMCSCannerReadStep::_CreateInstance);
  SmartPtr<IUnknown> writer = NewStep(&CMCSCannerWriteStep::_CreateInstance);
  ASSERT_EQ(BindStepInput(reader, 0, scanner), S_OK);
  ASSERT_EQ(BindStepInput(writer, 0, scanner), S_OK);
  SetStepLong(reader, L"PointFill", SIMULATEDSCANNER_FILL_XZ);
  SetStepLong(reader, L"AddZeros", 1);

  // Two runs show that Counter follows the scanner's own reading count.
  ASSERT_EQ(TurnOnStep(reader), S_OK);
  ASSERT_EQ(TurnOnStep(reader), S_OK);
  // 8 profile samples plus the one added zero give 9 points.
  EXPECT_EQ(StepValue(reader, L"PointCount"), L"i:9");
  EXPECT_EQ(StepValue(reader, L"Counter"), L"i:2");
  EXPECT_GE(StepDouble(reader, L"Time"), 0.0);
  LONG arms = 0, reads = 0;
  bench->GetCounts(&arms, &reads, nullptr);
  EXPECT_EQ(arms, 2) << "the default timeout arms every reading";
  EXPECT_EQ(reads, 2);

  SmartPtrIID<IParameters, &IID_IParameters> parameters(reader.Get());
  SmartPtrAttach<IUnknown> points;
  // The points object is taken from the step's parameter, so it can be compared by identity with
  // what the writer passes on.
  ASSERT_EQ(parameters->get_Item(StepParameterIndex(reader, L"Points"), &points), S_OK);
  std::vector<Coordinates> laid = PointsOf(points);
  ASSERT_EQ(laid.size(), 9u);
  // Sample 4 is lateral 0, range 110; the XZ fill puts it at (0, 0, 110).
  EXPECT_EQ(laid[4], (Coordinates{0, 0, 110})) << "the bottom of the groove, in the xz plane";

  // The writer's object is the reader's "Points" parameter, bound by name.
  SmartPtrAttach<INamedCollection> context(NewContext(L"Reader", reader));
  SmartPtrAttach<IUnknown> moniker(NewMoniker(L"Reader.Points"));
  // Input 1 of the writer is the object to write; input 0 is still the scanner.
  ASSERT_EQ(BindStepInput(writer, 1, moniker), S_OK);
  ASSERT_EQ(BindStepTo(writer, context), S_OK);
  ASSERT_EQ(TurnOnStep(writer), S_OK);

  SmartPtrAttach<IUnknown> written;
  ASSERT_EQ(bench->GetWritten(0, &written), S_OK);
  SmartPtrIID<IVariant, &IID_IVariant> value(written.Get());
  ASSERT_NE(value.Get(), nullptr) << "a bound parameter arrives as its value";
  SmartPtrAttach<IUnknown> writtenPoints;
  // The variant's object must be the reader's points object itself, not a copy.
  value->get_Object(&writtenPoints);
  EXPECT_TRUE(IsSameObject(writtenPoints, points));
}

TEST_F(DevicesEndToEndTest, AControllerIsHomedRunsAProgramAndIsVerifiedAndJogged) {
  SmartPtrAttach<IUnknown> controller(NewHostObject<IUnknown>(L"SimulatedController", IID_IUnknown));
  SmartPtrIID<ISimulatedController, &IID_ISimulatedController> bench(controller.Get());
  ASSERT_NE(bench.Get(), nullptr);
  // With the manual clock, time moves only on AdvanceClock, so the jog distance below is exact.
  bench->UseManualClock(1);
  // Axes 0 to 3 start at 3, 4, 5 and 6, so every position read later shows a move.
  for (SHORT axis = 0; axis < 4; ++axis) bench->SetPosition(axis, 3.0 + axis);
  SmartPtrAttach<IDblVector> seamTarget(NewVector({50, 60}));
  // Mask 0x0003 selects axes 0 and 1, whose target becomes 50 and 60.
  ASSERT_EQ(bench->DefineRoutine(RefOf(L"Seam"), 0x0003, seamTarget), S_OK);

  SmartPtr<IUnknown> home = NewStep(&CMCHomeStep::_CreateInstance);
  SmartPtr<IUnknown> verify = NewStep(&CMCVerifyPos::_CreateInstance);
  SmartPtr<IUnknown> run = NewStep(&CMCRunProgram::_CreateInstance);
  SmartPtr<IUnknown> position = NewStep(&CMCPosition::_CreateInstance);
  SmartPtr<IUnknown> jog = NewStep(&CMCJog::_CreateInstance);
  for (IUnknown* step : {home.Get(), verify.Get(), run.Get(), position.Get(), jog.Get()}) {
    // All five steps drive the same controller.
    ASSERT_EQ(BindStepInput(step, 0, controller), S_OK);
  }

  // Not homed yet: the verify step says so.
  ASSERT_EQ(TurnOnStep(verify), S_OK);
  // Checked before any home, so a 2 reflects the unhomed controller.
  EXPECT_EQ(StepLong(verify, L"mcNotReady"), 2);
  ASSERT_EQ(TurnOnStep(home), S_OK);

  // The program: a move to the point, then the routine's move of axes 0 and 1.
  SmartPtrAttach<IPoint> point(NewHostObject<IPoint>(L"Point", IID_IPoint));
  SmartPtrIID<IPointEdit, &IID_IPointEdit> pointEdit(point.Get());
  // The point's three coordinates become the target of the first three axes in the program's move.
  pointEdit->put_Coordinates(10, 20, 5);
  ASSERT_EQ(BindStepInput(run, 1, point), S_OK);
  SmartPtrIID<IParameters, &IID_IParameters> runParameters(run.Get());
  SmartPtrAttach<IString> program(ISCreate(L"Weld"));
  SmartPtrAttach<IString> routine(ISCreate(L"Seam"));
  runParameters->put_Item(RUNPROGRAM_PROGRAMNAME, program);
  runParameters->put_Item(RUNPROGRAM_ROUTINENAME, routine);
  // The step moves to the point, loads "Weld" and runs "Seam", in the order the call log below
  // records.
  ASSERT_EQ(TurnOnStep(run), S_OK);
  SmartPtrAttach<IString> loaded;
  bench->GetLoadedProgram(&loaded);
  EXPECT_EQ(TextOf(loaded), L"Weld");

  ASSERT_EQ(TurnOnStep(position), S_OK);
  // Axes 0 and 1 show the routine's 50 and 60, which replace the point's 10 and 20; axis 2 keeps
  // the point's 5.
  EXPECT_EQ(StepValue(position, L"PositionAxis1"), L"d:50");
  EXPECT_EQ(StepValue(position, L"PositionAxis2"), L"d:60");
  EXPECT_EQ(StepValue(position, L"PositionAxis3"), L"d:5");
  EXPECT_EQ(StepValue(position, L"PositionAxis4"), L"d:0") << "homed, and not reached by the point's three coordinates";

  // Taught here, the verify step finds every axis ready and in place.
  SmartPtrIID<IUIVerbCollectionSpecify, &IID_IUIVerbCollectionSpecify> verbs(verify.Get());
  // The train verb records the current positions as the verify step's targets, so the next check
  // finds no error.
  ASSERT_EQ(verbs->DoAction(VERBACTION_TRAIN, nullptr), S_OK);
  ASSERT_EQ(TurnOnStep(verify), S_OK);
  EXPECT_EQ(StepValue(verify, L"MaxPositionError"), L"d:0");
  EXPECT_EQ(StepValue(verify, L"mcNotReady"), L"i:0");

  // Jogging axis 0 for two simulated seconds takes it 10 away.
  ASSERT_EQ(SetStepAxisMask(jog, 0x0001), S_OK);
  SetStepDouble(jog, L"SpeedAxis1", 5.0);
  ASSERT_EQ(TurnOnStep(jog), S_OK);
  double speed = 0;
  bench->GetJogSpeed(0, &speed);
  EXPECT_EQ(speed, 5.0);
  // Two simulated seconds at speed 5 move axis 0 by 10, from 50 to 60.
  bench->AdvanceClock(2.0);
  // Turning the step on again with Turn On at 0 stops the jog instead of starting one.
  SetStepLong(jog, L"Turn On", 0);
  ASSERT_EQ(TurnOnStep(jog), S_OK);
  bench->GetJogSpeed(0, &speed);
  EXPECT_EQ(speed, 0.0);
  ASSERT_EQ(TurnOnStep(verify), S_OK);
  // The error is measured from the taught 50 to the jogged 60.
  EXPECT_NEAR(StepDouble(verify, L"MaxPositionError"), 10.0, 1e-9);
  ASSERT_EQ(TurnOnStep(position), S_OK);
  EXPECT_NEAR(StepDouble(position, L"PositionAxis1"), 60.0, 1e-9);

  LONG calls = 0;
  bench->GetCallCount(&calls);
  std::vector<std::wstring> log;
  for (LONG i = 0; i < calls; ++i) {
    SmartPtrAttach<IString> entry;
    bench->GetCall(i, &entry);
    log.push_back(TextOf(entry));
  }
  // The exact list shows that the position and verify steps add nothing to the call log; only the
  // home, run and jog steps drive the controller.
  EXPECT_THAT(log, ElementsAre(L"Home(0xFFFF, 1)", L"Move(0xFFFF, [10, 20, 5], 1)", L"LoadProgram(\"Weld\")",
                               L"RunRoutine(\"Seam\", 0, 0)", L"Jog(0x0001, [5, 0, 0, 0])", L"Stop(0x0001)"));
}

}  // namespace
