/*
 * Implements the recording scanner. The sides flag given to Create decides which of its two
 * interfaces QueryInterface hands out. Each call to Arm, Read and Write is appended to m_Calls
 * under m_Mutex. SetReading stores the objects and values that Read hands back, and SetStatus sets
 * the status each operation returns, S_OK unless set.
 */
#include "RecordingScanner.h"

std::atomic<int> CRecordingScanner::s_Live{0};

const InterfaceMapEntry<CRecordingScanner>* CRecordingScanner::InterfaceMap() {
  static const InterfaceMapEntry<CRecordingScanner> kMap[] = {
      INTERFACE_ENTRY(CRecordingScanner, IMCScanner),
      INTERFACE_ENTRY(CRecordingScanner, IMCScannerWrite),
      INTERFACE_MAP_END,
  };
  return kMap;
}

CRecordingScanner* CRecordingScanner::Create(int sides) { return new CRecordingScanner(sides); }

CRecordingScanner::CRecordingScanner(int sides) : m_Sides(sides) { ++s_Live; }

CRecordingScanner::~CRecordingScanner() { --s_Live; }

LONG CRecordingScanner::QueryInterface(const IID& iid, void** out) {
  // A side left out of m_Sides is refused even though the interface map lists it. Created with
  // SCANNER_READS alone, the object answers IID_IMCScanner but refuses IID_IMCScannerWrite, with
  // *out set to null. Any other IID goes to the map.
  bool refused = (iid == IID_IMCScanner && (m_Sides & SCANNER_READS) == 0) ||
                 (iid == IID_IMCScannerWrite && (m_Sides & SCANNER_WRITES) == 0);
  if (refused) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  return InternalQueryInterface(iid, out);
}

void CRecordingScanner::SetReading(IUnknown* points, IUnknown* raw, double time, LONG counter) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  // Replaces the stored reading; later Reads hand out these objects and values until it is called
  // again.
  m_Points = points;
  m_Raw = raw;
  m_Time = time;
  m_Counter = counter;
}

void CRecordingScanner::SetStatus(const std::string& operation, LONG status) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Statuses[operation] = status;
}

std::vector<ScannerCall> CRecordingScanner::Calls() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_Calls;
}

std::vector<std::string> CRecordingScanner::CallTexts() {
  std::vector<std::string> texts;
  for (const ScannerCall& call : Calls()) texts.push_back(call.text);
  return texts;
}

LONG CRecordingScanner::StatusOfNOLOCK(const std::string& operation) {
  auto found = m_Statuses.find(operation);
  return found == m_Statuses.end() ? S_OK : found->second;
}

LONG CRecordingScanner::Arm() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  ScannerCall call;
  call.operation = "Arm";
  call.text = "Arm()";
  m_Calls.push_back(call);
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingScanner::Read(SHORT pointFill, SHORT addZeros, IUnknown** points, IUnknown** raw, double* time,
                             LONG* counter) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  ScannerCall call;
  call.operation = "Read";
  call.pointFill = pointFill;
  call.addZeros = addZeros;
  call.text = "Read(" + std::to_string(pointFill) + "," + std::to_string(addZeros) + ")";
  m_Calls.push_back(call);
  // The call is recorded before the pointer check, so a Read with any null output still appears in
  // Calls() and returns E_POINTER.
  if (!points || !raw || !time || !counter) return E_POINTER;
  *points = m_Points.Get();
  // Each non-null object handed out gets an AddRef, so the caller holds a reference of its own. A
  // null stored object is handed out as null.
  if (*points) (*points)->AddRef();
  *raw = m_Raw.Get();
  if (*raw) (*raw)->AddRef();
  *time = m_Time;
  *counter = m_Counter;
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingScanner::Write(IUnknown* object) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  ScannerCall call;
  call.operation = "Write";
  call.object = object;
  // The text shows only whether an object was passed; the pointer itself is kept in call.object.
  call.text = object ? "Write(object)" : "Write(null)";
  m_Calls.push_back(call);
  return StatusOfNOLOCK(call.operation);
}
