// The drive simulator (mcsteps-drive-sim, in the build directory) as a child
// process of a test: started on a free port of 127.0.0.1 with a controlword
// log, stopped (SIGTERM, then waited for) when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class DriveSimServer {
 public:
  DriveSimServer() = default;
  ~DriveSimServer() { Stop(); }
  DriveSimServer(const DriveSimServer&) = delete;
  DriveSimServer& operator=(const DriveSimServer&) = delete;

  // Starts the simulator with these further arguments; false with the
  // reason when it does not start listening within five seconds.
  bool Start(const std::vector<std::string>& arguments, std::string* error);
  void Stop();
  int Port() const { return m_Port; }
  // The controlword log: one line per controlword received.
  std::vector<std::string> LogLines() const;

 private:
  pid_t m_Pid = -1;
  int m_Port = 0;
  std::string m_Directory;
};

// A port of 127.0.0.1 on which nothing listens (bound once, then freed).
int UnusedLoopbackPort();

// Runs a program with arguments, its standard output and error captured
// together; the exit
// status, or -1 when it could not run.
int RunCaptured(const std::vector<std::string>& command, std::string* output);
