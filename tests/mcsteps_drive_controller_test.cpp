// mcsteps with a <drive-controller> device: a sequence runs on the drive
// simulator, a failure's words show in the step's row, and a configuration
// the controller does not take is a problem of the file's line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "DriveSimServer.h"
#include "MotionStepHarness.h"

namespace {

// Builds a sequence for a controller with two axes, units 1 and 2; axisAttributes is added to the
// first axis only, which is the axis the configuration test uses to provoke its error.
std::string Sequence(int port, const std::string& axisAttributes) {
  return "<?xml version=\"1.0\"?>\n"
         "<sequence name=\"drives\">\n"
         "  <drive-controller name=\"robot\" port=\"" + std::to_string(port) + "\" timeout=\"200\" motion-timeout=\"5000\">\n"
         "    <axis unit=\"1\" scale=\"1000\" speed=\"500\" acceleration=\"50000\"" + axisAttributes + "/>\n"
         "    <axis unit=\"2\" scale=\"1000\" speed=\"500\" acceleration=\"50000\"/>\n"
         "  </drive-controller>\n"
         "  <step name=\"init\" component=\"MCInitialize\"><parameter name=\"RunMethod\">InitAndHome</parameter>"
         "<parameter name=\"Wait\">1</parameter></step>\n"
         "  <step name=\"move\" component=\"MCMoveStep\" axes=\"0 1\"><parameter name=\"WaitToComplete\">1</parameter>"
         "<parameter name=\"PositionTolerance\">0.001</parameter>"
         "<parameter name=\"PositionAxis1\">4.5</parameter><parameter name=\"PositionAxis2\">-2</parameter></step>\n"
         "  <step name=\"where\" component=\"MCPosition\"/>\n"
         "</sequence>\n";
}

// Writes the text to the test file drives.xml and runs it with the trace on; the result is
// compared with 0, 1 and 2 by the tests below.
int RunSequence(const std::string& text, std::string* output) {
  std::string path = TestFilePath("drives.xml");
  std::ofstream(path) << text;
  return RunCaptured({"./mcsteps", "run", path, "--trace"}, output);
}

// The simulator serves two drives, and the sequence initialises, moves both axes and reads back
// their positions.
TEST(McstepsDriveController, ASequenceRunsOnTheDriveSimulator) {
  DriveSimServer sim;
  std::string error;
  ASSERT_TRUE(sim.Start({"--drives", "2"}, &error)) << error;
  std::string output;
  EXPECT_EQ(RunSequence(Sequence(sim.Port(), ""), &output), 0) << output;
  EXPECT_NE(output.find("PositionAxis1=4.5 PositionAxis2=-2"), std::string::npos) << output;
  // The trace must include this exact Modbus write line to unit 1.
  EXPECT_NE(output.find("modbus write(16) unit 1 register 0 count 1 values 0x003F"), std::string::npos) << output;
}

TEST(McstepsDriveController, TheRowSaysWhyTheDrivesFailed) {
  std::string output;
  // Nothing listens on the unused port, so the run fails with status 1 and names axis 0 in the
  // step's row.
  EXPECT_EQ(RunSequence(Sequence(UnusedLoopbackPort(), ""), &output), 1) << output;
  EXPECT_NE(output.find("robot: axis 0: no connection to the drive"), std::string::npos) << output;
}

TEST(McstepsDriveController, AnAxisTheControllerDoesNotTakeIsAProblemOfItsLine) {
  std::string output;
  EXPECT_EQ(RunSequence(Sequence(1502, " homing-method=\"300\""), &output), 2) << output;
  EXPECT_NE(output.find("drives.xml:3: <drive-controller> line 2: \"homing-method=300\" does not read"), std::string::npos)
      << output;
}

}  // namespace
