// mcsteps-drive-sim: a Modbus TCP server that emulates CiA 402 drives, one
// per unit id, for testing the drive controller without hardware.
//
//   mcsteps-drive-sim [--address A] [--port P] [--drives N] [--port-file F]
//                     [--word-order high-first|low-first] [--map OBJECT=REGISTER]
//                     [--fault UNIT@SECONDS] [--fault UNIT#COMMAND]
//                     [--never-enable UNIT] [--drop-after REQUESTS]
//                     [--slow MILLISECONDS] [--log FILE] [--faults FILE]
//                     [--run-for SECONDS]
//
// Units 1..N answer; any other unit id gets exception 0x0B (gateway target
// failed to respond). --port 0 takes a free port, written to --port-file.
// --faults reads further options from a file, one per line ("fault 2@1.5").
// --log writes one line per controlword received: seconds, unit, value,
// and the statusword after it. The server stops on SIGTERM or SIGINT, or
// after --run-for seconds.
#include <arpa/inet.h>
#include <errno.h>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DriveModel.h"
#include "RegisterMap.h"

namespace {

// Set by the signal handler; the main loop sees it after at most one 100 ms poll.
volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

struct Options {
  std::string address = "127.0.0.1";
  int port = 1502;
  int drives = 1;
  std::string portFile;
  std::string logFile;
  fieldbus::RegisterMap map;
  // time -1 and command 0 mean unset; a parsed fault fills exactly one of the two.
  struct Fault {
    int unit;
    double time;
    int command;
  };
  std::vector<Fault> faults;
  std::vector<int> neverEnable;
  // 0 turns each of these off; dropAfter counts requests received from all clients together.
  int dropAfter = 0;
  int slowMs = 0;
  double runFor = 0.0;
};

// Declared ahead because Option and ReadFile call each other: a faults file may itself name
// another faults file.
bool Option(Options* o, const std::string& name, const std::string& value, std::string* error);

bool ReadFile(Options* o, const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line[hash] == ';') continue;
    line = line.substr(hash);
    size_t space = line.find_first_of(" \t");
    std::string name = line.substr(0, space);
    std::string value = space == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", space));
    if (!Option(o, name, value, error)) return false;
  }
  return true;
}

// Numbers are read with atoi and strtod, so text that is not a number reads as 0 and raises no
// error.
bool Option(Options* o, const std::string& name, const std::string& value, std::string* error) {
  char* end = nullptr;
  if (name == "address") o->address = value;
  else if (name == "port") o->port = atoi(value.c_str());
  else if (name == "drives") o->drives = atoi(value.c_str());
  else if (name == "port-file") o->portFile = value;
  else if (name == "log") o->logFile = value;
  else if (name == "slow") o->slowMs = atoi(value.c_str());
  else if (name == "drop-after") o->dropAfter = atoi(value.c_str());
  else if (name == "run-for") o->runFor = strtod(value.c_str(), &end);
  else if (name == "never-enable") o->neverEnable.push_back(atoi(value.c_str()));
  else if (name == "faults") return ReadFile(o, value, error);
  else if (name == "word-order") {
    // Set on the map before any drive is built; every drive copies this map.
    if (value == "high-first") o->map.SetOrder(fieldbus::WordOrder::kHighFirst);
    else if (value == "low-first") o->map.SetOrder(fieldbus::WordOrder::kLowFirst);
    else {
      *error = "word order is high-first or low-first";
      return false;
    }
  } else if (name == "map") {
    // "OBJECT=REGISTER": an object that RegisterMap::Parse returns as 0, a missing '=' or a
    // placement the map refuses are all errors.
    size_t equals = value.find('=');
    uint16_t object = fieldbus::RegisterMap::Parse(value.substr(0, equals));
    if (equals == std::string::npos || !object || !o->map.Place(object, atoi(value.c_str() + equals + 1))) {
      *error = "bad --map " + value;
      return false;
    }
  } else if (name == "fault") {
    Options::Fault fault = {atoi(value.c_str()), -1.0, 0};
    size_t at = value.find_first_of("@#");
    if (at == std::string::npos) {
      *error = "a fault is UNIT@SECONDS or UNIT#COMMAND";
      return false;
    }
    if (value[at] == '@') fault.time = strtod(value.c_str() + at + 1, nullptr);
    else fault.command = atoi(value.c_str() + at + 1);
    o->faults.push_back(fault);
  } else {
    *error = "unknown option --" + name;
    return false;
  }
  return true;
}

// Seconds since start on the steady clock, the one time base given to every drive.
double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      printf("usage: mcsteps-drive-sim [--address A] [--port P] [--drives N] [--port-file F] [--word-order high-first|low-first]\n"
             "       [--map OBJECT=REGISTER] [--fault UNIT@SECONDS|UNIT#COMMAND] [--never-enable UNIT]\n"
             "       [--drop-after REQUESTS] [--slow MS] [--log FILE] [--faults FILE] [--run-for SECONDS]\n");
      return 0;
    }
    std::string error;
    // Every option takes the next argument as its value; a missing value or an argument not
    // starting with "--" is reported as a bad argument.
    if (arg.compare(0, 2, "--") != 0 || i + 1 >= argc || !Option(&options, arg.substr(2), argv[i + 1], &error)) {
      fprintf(stderr, "mcsteps-drive-sim: %s\n", error.empty() ? ("bad argument " + arg).c_str() : error.c_str());
      return 2;
    }
    ++i;
  }
  // 1 to 247 is the range of Modbus unit ids, so a drive exists for each of them.
  if (options.drives < 1 || options.drives > 247) {
    fprintf(stderr, "mcsteps-drive-sim: --drives is 1 to 247\n");
    return 2;
  }
  // drives[unit - 1] serves each unit; faults for units beyond --drives are ignored, and a later
  // fault of the same kind for a unit replaces an earlier one.
  std::vector<std::unique_ptr<drivesim::DriveModel>> drives;
  for (int unit = 1; unit <= options.drives; ++unit) {
    drives.emplace_back(new drivesim::DriveModel(options.map));
    for (const Options::Fault& fault : options.faults) {
      if (fault.unit != unit) continue;
      if (fault.time >= 0.0) drives.back()->FaultAtTime(fault.time);
      if (fault.command > 0) drives.back()->FaultAtCommand(fault.command);
    }
    for (int never : options.neverEnable)
      if (never == unit) drives.back()->NeverEnable(true);
  }

  modbus_t* ctx = modbus_new_tcp(options.address.c_str(), options.port);
  if (!ctx) {
    fprintf(stderr, "mcsteps-drive-sim: bad address %s\n", options.address.c_str());
    return 1;
  }
  int server = modbus_tcp_listen(ctx, 8);
  if (server < 0) {
    fprintf(stderr, "mcsteps-drive-sim: cannot listen on %s:%d: %s\n", options.address.c_str(), options.port,
            modbus_strerror(errno));
    modbus_free(ctx);
    return 1;
  }
  sockaddr_in bound;
  socklen_t length = sizeof bound;
  // Reads the port actually bound, which is how --port 0 learns the free port it was given.
  getsockname(server, reinterpret_cast<sockaddr*>(&bound), &length);
  int port = ntohs(bound.sin_port);
  if (!options.portFile.empty()) {
    // Written to a temporary file and then renamed, so a reader never finds a half-written port.
    std::string temporary = options.portFile + ".tmp";
    FILE* file = fopen(temporary.c_str(), "w");
    if (file) {
      fprintf(file, "%d\n", port);
      fclose(file);
      rename(temporary.c_str(), options.portFile.c_str());
    }
  }
  FILE* log = options.logFile.empty() ? nullptr : fopen(options.logFile.c_str(), "w");
  printf("mcsteps-drive-sim: %d drive(s) on %s:%d\n", options.drives, options.address.c_str(), port);
  fflush(stdout);
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  // Ignored so that writing to a client that has gone away returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  auto start = std::chrono::steady_clock::now();
  std::vector<int> clients;
  int requests = 0;
  uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
  // poll waits at most 100 ms, so the stop flag and --run-for are checked at least that often.
  while (!gStop && (options.runFor <= 0.0 || Seconds(start) < options.runFor)) {
    std::vector<pollfd> fds;
    fds.push_back({server, POLLIN, 0});
    for (int client : clients) fds.push_back({client, POLLIN, 0});
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      int client = accept(server, nullptr, nullptr);
      if (client >= 0) clients.push_back(client);
    }
    for (size_t f = 1; f < fds.size(); ++f) {
      if (!fds[f].revents) continue;
      int client = fds[f].fd;
      // One modbus context serves every client; it is pointed at the client's socket before each
      // receive and reply.
      modbus_set_socket(ctx, client);
      int size = modbus_receive(ctx, query);
      // A failed receive closes that client. The dropAfter-th request overall is closed without an
      // answer; because the counter keeps rising, this happens only once.
      bool drop = size < 0;
      if (size > 0) {
        ++requests;
        if (options.dropAfter > 0 && requests == options.dropAfter) drop = true;
      }
      if (size > 0 && !drop) {
        if (options.slowMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options.slowMs));
        int header = modbus_get_header_length(ctx);
        // The unit id is the last byte of the TCP header; the function code follows, then two
        // big-endian words for address and count.
        int unit = query[header - 1];
        int function = query[header];
        int address = (query[header + 1] << 8) | query[header + 2];
        int count = (query[header + 3] << 8) | query[header + 4];
        double now = Seconds(start);
        if (unit < 1 || unit > options.drives) {
          modbus_reply_exception(ctx, query, MODBUS_EXCEPTION_GATEWAY_TARGET);
        } else if (function == 0x03 && count >= 1 && count <= 125) {
          uint16_t values[125];
          if (!drives[static_cast<size_t>(unit - 1)]->Read(address, count, values, now)) {
            modbus_reply_exception(ctx, query, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
          } else {
            // A mapping that starts at the requested address and holds the model's values lets
            // modbus_reply build the normal answer.
            modbus_mapping_t* mapping = modbus_mapping_new_start_address(0, 0, 0, 0, static_cast<unsigned>(address),
                                                                         static_cast<unsigned>(count), 0, 0);
            for (int i = 0; i < count; ++i) mapping->tab_registers[i] = values[i];
            modbus_reply(ctx, query, size, mapping);
            modbus_mapping_free(mapping);
          }
        } else if ((function == 0x10 && count >= 1 && count <= 123) || function == 0x06) {
          uint16_t values[123];
          if (function == 0x06) {
            // For 0x06 the second word is the value, not a count, so it becomes values[0] and
            // count becomes 1.
            values[0] = static_cast<uint16_t>(count);
            count = 1;
          } else {
            // Values for 0x10 start at header + 6, after the byte count at header + 5.
            for (int i = 0; i < count; ++i)
              values[i] = static_cast<uint16_t>((query[header + 6 + 2 * i] << 8) | query[header + 7 + 2 * i]);
          }
          drivesim::DriveModel& drive = *drives[static_cast<size_t>(unit - 1)];
          if (!drive.Write(address, count, values, now)) {
            modbus_reply_exception(ctx, query, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
          } else {
            // Logged before the answer, so that a client that has its answer
            // finds the line.
            int controlword = options.map.Address(fieldbus::kControlword);
            // Logged only when the written range covers the controlword's register; the statusword
            // is read after the write has been applied.
            if (log && address <= controlword && controlword < address + count) {
              fprintf(log, "%.4f unit %d controlword 0x%04X statusword 0x%04X\n", now, unit,
                      static_cast<unsigned>(drive.Controlword()), static_cast<unsigned>(drive.Statusword(now)));
              fflush(log);
            }
            // The model already holds the values; this mapping only gives modbus_reply the written
            // range to answer for.
            modbus_mapping_t* mapping = modbus_mapping_new_start_address(0, 0, 0, 0, static_cast<unsigned>(address),
                                                                         static_cast<unsigned>(count), 0, 0);
            modbus_reply(ctx, query, size, mapping);
            modbus_mapping_free(mapping);
          }
        } else {
          modbus_reply_exception(ctx, query, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
        }
      }
      if (drop) {
        close(client);
        // Only the client list is changed; the loop walks fds, so erasing here does not disturb
        // it.
        clients.erase(std::find(clients.begin(), clients.end(), client));
      }
    }
  }
  for (int client : clients) close(client);
  close(server);
  modbus_free(ctx);
  if (log) fclose(log);
  return 0;
}
