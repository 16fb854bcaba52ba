/*
 * Launches the drive simulator as a forked child for a test and reads back what it wrote. Start
 * builds the command line around a fresh temporary directory that holds the port file and the log,
 * then polls the port file until the simulator reports the port it bound. Stop and LogLines work
 * on the pid and directory that Start stored. RunCaptured and UnusedLoopbackPort are free helpers:
 * one forks a program and collects its output, the other picks a loopback port.
 */
#include "DriveSimServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace {

// Runs argv in this (child) process. A program of another architecture (the
// armhf build, whose tests run under qemu's user mode, which does not carry
// over into a new program) runs under qemu-arm.
void Exec(std::vector<std::string> argv) {
  std::vector<char*> raw;
  for (std::string& arg : argv) raw.push_back(&arg[0]);
  raw.push_back(nullptr);
  // raw[0] is used as a path, so './mcsteps-drive-sim' is found relative to the working directory.
  // The pointers stay valid because they point into the by-value argv.
  execv(raw[0], raw.data());
  std::string qemu = "qemu-arm";
  raw.insert(raw.begin(), &qemu[0]);
  // Reached only when execv failed. execvp searches PATH for qemu-arm and passes it the original
  // path and arguments.
  execvp(raw[0], raw.data());
  // 127 reaches the parent as the exit status when neither exec ran, and Start puts it in its
  // error text.
  _exit(127);
}

}  // namespace

bool DriveSimServer::Start(const std::vector<std::string>& arguments, std::string* error) {
  char pattern[] = "/tmp/drive-sim-XXXXXX";
  if (!mkdtemp(pattern)) {
    *error = "no temporary directory";
    return false;
  }
  m_Directory = pattern;
  std::string portFile = m_Directory + "/port";
  std::vector<std::string> argv = {"./mcsteps-drive-sim", "--address", "127.0.0.1", "--port", "0",
                                   "--port-file", portFile, "--log", m_Directory + "/log", "--run-for", "120"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  m_Pid = fork();
  if (m_Pid < 0) {
    *error = "fork failed";
    return false;
  }
  if (m_Pid == 0) {
    int quiet = open("/dev/null", O_WRONLY);
    // Only stdout is silenced; stderr stays on the test's output.
    if (quiet >= 0) dup2(quiet, 1);
    Exec(argv);
  }
  // 500 tries 10 ms apart give the simulator about five seconds to write its port.
  for (int tries = 0; tries < 500; ++tries) {
    std::ifstream in(portFile);
    // The file may not exist yet or may hold nothing readable. A failed read or a 0 both count as
    // not ready.
    if (in >> m_Port && m_Port > 0) return true;
    int status = 0;
    // WNOHANG checks without blocking whether the child already exited, so a simulator that died
    // fails at once instead of waiting out every try.
    if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
      m_Pid = -1;
      *error = "mcsteps-drive-sim exited with status " + std::to_string(WEXITSTATUS(status));
      return false;
    }
    usleep(10000);
  }
  *error = "mcsteps-drive-sim did not start listening";
  // Kills and reaps the child that never wrote a port.
  Stop();
  return false;
}

void DriveSimServer::Stop() {
  if (m_Pid > 0) {
    kill(m_Pid, SIGTERM);
    int status = 0;
    waitpid(m_Pid, &status, 0);
    // Reset so that a second Stop, such as the destructor's after an explicit call, does nothing.
    m_Pid = -1;
  }
}

std::vector<std::string> DriveSimServer::LogLines() const {
  std::vector<std::string> lines;
  std::ifstream in(m_Directory + "/log");
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

int UnusedLoopbackPort() {
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  // Port 0 asks the kernel to choose a port. getsockname reads the chosen port back before the
  // socket is closed and the port freed.
  bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  close(socket);
  return ntohs(address.sin_port);
}

int RunCaptured(const std::vector<std::string>& command, std::string* output) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(pipeEnds[1], 1);
    dup2(pipeEnds[1], 2);
    close(pipeEnds[0]);
    Exec(command);
  }
  // The parent closes its write end; otherwise read would never see end of file once the child
  // exits.
  close(pipeEnds[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(got));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and also yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
