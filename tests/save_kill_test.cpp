// A runner killed while it saves: `mcsteps run SEQUENCE --save FILE` is
// started on a sequence of many taught steps over a FILE that already holds
// an earlier save of the same steps with other values, and is killed with
// SIGKILL at 100 moments spread over its save. After every kill FILE must
// open and hold, for every step, either all the earlier values or all the
// new ones: never a mix, never a damaged file. Both kinds of file are
// tried: the XML stream file and the folder-stream file.
//
// The moments: a calibration run measures, from the runner's start, when
// the temporary file of the save appears beside FILE and when it is renamed
// over FILE. The kills are spread from as long before the temporary file
// appears as the file phase lasts, through that phase, to a quarter of it
// after the rename; a moment after the temporary file appeared is taken
// from that run's own appearance of it (inotify), so that start-up times do
// not blur the spread.
//
// The runner is a child process started with fork and exec; under an
// emulator (the armhf build runs its tests under qemu-arm) such children
// are not reliable, so the test is skipped there. It is also skipped in the
// ThreadSanitizer build: it checks files, not threads, and there each of its
// 200 runner starts is slow.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HostComponents.h"
#include "HostStreams.h"
#include "MCMoveStep.h"
#include "MotionStepHarness.h"
#include "TextOf.h"
#include "MotionInterfaces.h"
#include "Streams.h"

namespace {

const int kSteps = 120;
const int kKills = 100;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string StepName(int i) {
  char name[32];
  snprintf(name, sizeof name, "taught%03d", i);
  return name;
}

// The values a generation of the sequence teaches step i.
struct Taught {
  double first;
  double second;
  SHORT mask;
};
Taught TaughtValues(int generation, int i) {
  if (generation == 0) return {i + 0.25, -(i + 0.5), 0x0003};
  return {i + 5000.75, 2.0 * i + 0.125, 0x0007};
}

std::string SequenceText(int generation) {
  std::ostringstream text;
  text << "<sequence name=\"teach-" << generation << "\">\n"
       << "  <controller name=\"robot\" axes=\"4\"/>\n";
  for (int i = 0; i < kSteps; ++i) {
    Taught taught = TaughtValues(generation, i);
    char first[64], second[64];
    snprintf(first, sizeof first, "%.17g", taught.first);
    snprintf(second, sizeof second, "%.17g", taught.second);
    text << "  <step name=\"" << StepName(i) << "\" component=\"MCMoveStep\" axes=\""
         << (taught.mask == 0x0003 ? "0 1" : "0 1 2") << "\" run=\"false\">\n"
         << "    <parameter name=\"PositionAxis1\">" << first << "</parameter>\n"
         << "    <parameter name=\"PositionAxis2\">" << second << "</parameter>\n"
         << "  </step>\n";
  }
  text << "</sequence>\n";
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

double SecondsNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void SleepUntil(double when) {
  double wait = when - SecondsNow();
  if (wait <= 0) return;
  timespec span;
  span.tv_sec = static_cast<time_t>(wait);
  span.tv_nsec = static_cast<long>((wait - static_cast<double>(span.tv_sec)) * 1e9);
  while (nanosleep(&span, &span) != 0 && errno == EINTR) {
  }
}

// Watches the folder of a file for the temporary file of its replacement
// (".<name>.XXXXXX" appearing) and for the rename over it.
class ReplacementWatch {
 public:
  ReplacementWatch(const std::string& folder, const std::string& name) : m_Name(name) {
    m_Descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_Descriptor >= 0) inotify_add_watch(m_Descriptor, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~ReplacementWatch() {
    if (m_Descriptor >= 0) close(m_Descriptor);
  }
  bool Valid() const { return m_Descriptor >= 0; }

  // Waits until the next event of the kind, at most until the deadline.
  // True when it came; *when is then the moment it was read.
  bool WaitFor(bool temporaryCreated, double deadline, double* when) {
    for (;;) {
      for (; m_Next < m_Events.size(); ++m_Next) {
        const Event& event = m_Events[m_Next];
        if (event.temporaryCreated == temporaryCreated) {
          *when = event.when;
          ++m_Next;
          return true;
        }
      }
      double left = deadline - SecondsNow();
      if (left <= 0) return false;
      pollfd ready = {m_Descriptor, POLLIN, 0};
      int timeout = static_cast<int>(std::ceil(left * 1000));
      if (poll(&ready, 1, timeout) <= 0) continue;
      Drain();
    }
  }

 private:
  struct Event {
    bool temporaryCreated;
    double when;
  };

  void Drain() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      ssize_t got = read(m_Descriptor, buffer, sizeof buffer);
      if (got <= 0) return;
      double when = SecondsNow();
      for (char* at = buffer; at < buffer + got;) {
        const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
        std::string name = event->len ? std::string(event->name) : std::string();
        if ((event->mask & IN_CREATE) && name.rfind("." + m_Name + ".", 0) == 0) m_Events.push_back({true, when});
        if ((event->mask & IN_MOVED_TO) && name == m_Name) m_Events.push_back({false, when});
        at += sizeof(inotify_event) + event->len;
      }
    }
  }

  std::string m_Name;
  int m_Descriptor = -1;
  std::vector<Event> m_Events;
  size_t m_Next = 0;
};

// Starts ./mcsteps run sequence --save target with its output discarded.
pid_t StartRunner(const std::string& sequence, const std::string& target) {
  std::vector<std::string> arguments = {"./mcsteps", "run", sequence, "--save", target};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// The exit status of the child, or -1 when it was killed or failed to end.
int WaitForRunner(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RemoveTemporaryFiles(const std::string& folder, const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string file = entry.path().filename().string();
    if (file.rfind("." + name + ".", 0) == 0) std::filesystem::remove(entry.path());
  }
}

int CountTemporaryFiles(const std::string& folder, const std::string& name) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("." + name + ".", 0) == 0) ++count;
  }
  return count;
}

struct SaveFormat {
  const char* name;
  const char* extension;
  bool xml;
};

class SaveKillTest : public HostFixture, public ::testing::WithParamInterface<SaveFormat> {
 protected:
  // Loads every step of the file the way the runner does and says which
  // generation each holds: 0 or 1, or -1 for neither (a mix, or a step
  // missing). False when the file cannot be opened.
  bool GenerationsIn(const std::string& path, std::vector<int>* generations, std::string* problem) {
    const SaveFormat& format = GetParam();
    SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(
        CreateObject(RefOf(format.xml ? L"XMLStreamFile" : L"FolderStreamFile"), &IID_IStreamFile)));
    if (!file) {
      *problem = "no stream file component";
      return false;
    }
    if (file->Open(Wide(path).c_str(), STREAMFILE_READ) < 0) {
      *problem = "the file does not open";
      return false;
    }
    generations->clear();
    for (int i = 0; i < kSteps; ++i) {
      SmartPtr<IUnknown> step;
      step.Attach(NewStepObject(&CMCMoveStep::_CreateInstance));
      SetStepDouble(step, L"PositionAxis1", -1.0);
      SetStepDouble(step, L"PositionAxis2", -1.0);
      SetStepAxisMask(step, 0x0001);
      std::wstring name = Wide(StepName(i));
      bool found = false;
      if (format.xml) {
        SmartPtrIID<IXMLStream, &IID_IXMLStream> stream(file.Get());
        SmartPtrAttach<IXMLStream> element;
        if (stream->OpenElement({static_cast<LONG>(name.size()), name.c_str()}, nullptr, &element, 0) >= 0 &&
            element) {
          found = true;
          SmartPtrIID<IParameters, &IID_IParameters> parameters(step.Get());
          SmartPtrAttach<IXMLStream> values;
          if (element->OpenElement(RefOf(L"Parameters"), nullptr, &values, 0) >= 0 && values)
            parameters->Params_LoadXML(values, 0, 0);
          SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(step.Get());
          SmartPtrIID<IDataPersist, &IID_IDataPersist> settingsPersist(settings.Get());
          tagREFString child = {0, nullptr};
          while (settingsPersist && element->NextElement(&child) >= 0) {
            std::wstring childName(child.m_Text, static_cast<size_t>(child.m_Length));
            if (childName == L"Parameters") continue;
            SmartPtrAttach<IXMLStream> object;
            if (element->OpenElement({static_cast<LONG>(childName.size()), childName.c_str()}, nullptr, &object, 0) >=
                    0 &&
                object)
              settingsPersist->Load(object, 0);
            break;
          }
        }
      } else {
        SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file.Get());
        SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(file.Get());
        SmartPtrAttach<IString> key(ISCreate(name.c_str()));
        LONG index = -1;
        if (entries && entries->get_Index(key, &index) >= 0) {
          IUnknown* into = step.Get();
          into->AddRef();
          found = folder->ReadObject(key, &into, 0) >= 0;
          if (into) into->Release();
        }
      }
      int generation = -1;
      if (found) {
        for (int g = 0; g < 2; ++g) {
          Taught taught = TaughtValues(g, i);
          if (StepDouble(step, L"PositionAxis1") == taught.first &&
              StepDouble(step, L"PositionAxis2") == taught.second && StepAxisMask(step) == taught.mask)
            generation = g;
        }
      }
      generations->push_back(generation);
    }
    return true;
  }

  // True when every step holds the same generation; *generation is it.
  bool OneGeneration(const std::string& path, int* generation, std::string* problem) {
    std::vector<int> generations;
    if (!GenerationsIn(path, &generations, problem)) return false;
    *generation = generations.empty() ? -1 : generations[0];
    for (size_t i = 0; i < generations.size(); ++i) {
      if (generations[i] != *generation || generations[i] < 0) {
        *problem = "step " + StepName(static_cast<int>(i)) + " holds generation " +
                   std::to_string(generations[i]) + ", step " + StepName(0) + " generation " +
                   std::to_string(*generation);
        return false;
      }
    }
    return true;
  }
};

TEST_P(SaveKillTest, AKilledSaveLeavesTheOldOrTheNewFile) {
#if defined(MOTIONSTEPS_TESTS_UNDER_EMULATOR)
  GTEST_SKIP() << "the runner is started as a child process, which is not reliable under the emulator";
#endif
#if defined(__SANITIZE_THREAD__)
  // Nothing here runs on two threads; the asan and native builds run it.
  GTEST_SKIP() << "a single-threaded check of files, left to the builds without ThreadSanitizer";
#endif
  const SaveFormat& format = GetParam();
  std::string folder = std::filesystem::path(TestFilePath("sequence-0.xml")).parent_path().string();
  std::string name = std::string("taught.") + format.extension;
  std::string target = folder + "/" + name;
  std::string sequences[2] = {folder + "/sequence-0.xml", folder + "/sequence-1.xml"};
  for (int g = 0; g < 2; ++g) WriteText(sequences[g], SequenceText(g));
  ASSERT_EQ(access("./mcsteps", X_OK), 0) << "the runner is not built next to the test";

  // The earlier save, complete.
  ASSERT_EQ(WaitForRunner(StartRunner(sequences[0], target)), 0);
  int generation = -1;
  std::string problem;
  ASSERT_TRUE(OneGeneration(target, &generation, &problem)) << problem;
  ASSERT_EQ(generation, 0);
  const std::string earlier = ReadBytes(target);

  // Calibration: when the save's file phase begins and ends, from the start.
  double created = 0, renamed = 0;
  {
    ReplacementWatch watch(folder, name);
    ASSERT_TRUE(watch.Valid());
    double start = SecondsNow();
    pid_t child = StartRunner(sequences[1], target);
    double createdAt = 0, renamedAt = 0;
    ASSERT_TRUE(watch.WaitFor(true, start + 120, &createdAt));
    ASSERT_TRUE(watch.WaitFor(false, start + 120, &renamedAt));
    ASSERT_EQ(WaitForRunner(child), 0);
    created = createdAt - start;
    renamed = renamedAt - start;
    ASSERT_TRUE(OneGeneration(target, &generation, &problem)) << problem;
    ASSERT_EQ(generation, 1);
  }
  double phase = std::max(renamed - created, 0.001);
  double firstOffset = -phase;
  double lastOffset = phase * 1.25;

  int outcomes[2] = {0, 0};
  int interrupted = 0;
  for (int k = 0; k < kKills; ++k) {
    WriteText(target, earlier);
    RemoveTemporaryFiles(folder, name);
    double offset = firstOffset + (lastOffset - firstOffset) * k / (kKills - 1);

    ReplacementWatch watch(folder, name);
    ASSERT_TRUE(watch.Valid());
    double start = SecondsNow();
    pid_t child = StartRunner(sequences[1], target);
    ASSERT_GT(child, 0);
    if (offset < 0) {
      SleepUntil(start + created + offset);
    } else {
      double createdAt = 0;
      if (watch.WaitFor(true, start + 120, &createdAt)) SleepUntil(createdAt + offset);
    }
    kill(child, SIGKILL);
    WaitForRunner(child);

    interrupted += CountTemporaryFiles(folder, name) > 0 ? 1 : 0;
    ASSERT_TRUE(OneGeneration(target, &generation, &problem))
        << "after the kill " << k << " (" << offset * 1000 << " ms from the temporary file): " << problem;
    ++outcomes[generation];
  }
  RemoveTemporaryFiles(folder, name);
  printf("%s: file phase %.3f ms; %d kills left the earlier save, %d the new one; %d left a temporary file\n",
         format.name, phase * 1000, outcomes[0], outcomes[1], interrupted);
  RecordProperty("earlier", outcomes[0]);
  RecordProperty("new", outcomes[1]);
  RecordProperty("interrupted", interrupted);
}

const SaveFormat kFormats[] = {{"XML", "xml", true}, {"FolderStream", "steps", false}};

INSTANTIATE_TEST_SUITE_P(BothFiles, SaveKillTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<SaveFormat>& info) { return std::string(info.param.name); });

}  // namespace
