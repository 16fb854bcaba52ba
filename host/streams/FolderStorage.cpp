// SQLite storage of folder stream files.
#include "FolderStorage.h"

#include <errno.h>
#include <sqlite3.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "AtomicFile.h"
#include "StreamText.h"

namespace {

const int kApplicationId = 0x536F7276;  // "Sorv"
const int kFormatVersion = 1;

enum StoredKind {
  kStoredEmpty = 0,
  kStoredInteger = 1,
  kStoredReal = 2,
  kStoredText = 3,
  kStoredBytes = 4,
  kStoredFolder = 5,
  kStoredObject = 6,
};

const char kCreateTables[] =
    "CREATE TABLE entry(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, position INTEGER NOT NULL, "
    "name TEXT NOT NULL, kind INTEGER NOT NULL, value, component TEXT);"
    "CREATE TABLE seal(entries INTEGER NOT NULL, checksum INTEGER NOT NULL)";

// A 64-bit FNV-1a hash over every row, in id order, as stored: SQLite's own
// checks find damaged pages, this finds damaged values in intact ones.
class RowSeal {
 public:
  void AddRow(sqlite3_int64 id, sqlite3_int64 parent, sqlite3_int64 position, sqlite3_int64 kind,
              const void* name, size_t nameSize, const void* value, size_t valueSize, const void* component,
              size_t componentSize) {
    for (sqlite3_int64 number : {id, parent, position, kind}) AddNumber(static_cast<uint64_t>(number));
    AddField(name, nameSize);
    AddField(value, valueSize);
    AddField(component, componentSize);
    ++m_Rows;
  }
  sqlite3_int64 Rows() const { return m_Rows; }
  sqlite3_int64 Checksum() const { return static_cast<sqlite3_int64>(m_Hash); }

 private:
  static constexpr uint64_t kPrime = 0x100000001B3ull;
  // The hash is worked on in a local: through the byte pointers below the
  // compiler could not keep the member in a register.
  static uint64_t AddByte(uint64_t hash, unsigned char byte) { return (hash ^ byte) * kPrime; }
  // kPrime to the power k, for k from 0 to 8 (arithmetic modulo 2^64).
  static uint64_t PrimePower(int k) {
    static const uint64_t kPowers[9] = {1,
                                        kPrime,
                                        kPrime * kPrime,
                                        kPrime * kPrime * kPrime,
                                        kPrime * kPrime * kPrime * kPrime,
                                        kPrime * kPrime * kPrime * kPrime * kPrime,
                                        kPrime * kPrime * kPrime * kPrime * kPrime * kPrime,
                                        kPrime * kPrime * kPrime * kPrime * kPrime * kPrime * kPrime,
                                        kPrime * kPrime * kPrime * kPrime * kPrime * kPrime * kPrime * kPrime};
    return kPowers[k];
  }
  // The eight bytes of number, least significant first. A zero byte only
  // multiplies the hash by the prime, so the zero bytes above a small
  // number (ids, positions, kinds, sizes) are one multiplication.
  void AddNumber(uint64_t number) {
    uint64_t hash = m_Hash;
    const int used = number == 0 ? 0 : (71 - __builtin_clzll(number)) / 8;  // bytes up to the highest non-zero one
    for (int i = 0; i < used; ++i) hash = AddByte(hash, static_cast<unsigned char>(number >> (8 * i)));
    m_Hash = hash * PrimePower(8 - used);
  }
  void AddField(const void* data, size_t size) {
    AddNumber(size);
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint64_t hash = m_Hash;
    for (size_t i = 0; i < size; ++i) hash = AddByte(hash, bytes[i]);
    m_Hash = hash;
  }

  uint64_t m_Hash = 0xCBF29CE484222325ull;
  sqlite3_int64 m_Rows = 0;
};

// The bytes of an integer value as the seal sees them.
void IntegerBytes(sqlite3_int64 value, unsigned char* bytes) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * i));
}

// Closes the connection on every path out.
class Database {
 public:
  ~Database() {
    if (m_Handle) sqlite3_close_v2(m_Handle);
  }
  sqlite3** operator&() { return &m_Handle; }
  operator sqlite3*() const { return m_Handle; }
  // Closes now; false when SQLite could not finish (the file is then suspect).
  bool Close() {
    int result = sqlite3_close(m_Handle);
    if (result == SQLITE_OK) m_Handle = nullptr;
    return result == SQLITE_OK;
  }

 private:
  sqlite3* m_Handle = nullptr;
};

class Statement {
 public:
  ~Statement() { sqlite3_finalize(m_Handle); }
  sqlite3_stmt** operator&() { return &m_Handle; }
  operator sqlite3_stmt*() const { return m_Handle; }

 private:
  sqlite3_stmt* m_Handle = nullptr;
};

std::string DatabaseMessage(sqlite3* db) {
  const char* message = db ? sqlite3_errmsg(db) : nullptr;
  return message ? message : "unknown SQLite error";
}

// The single integer a pragma answers, or false.
bool PragmaInteger(sqlite3* db, const char* sql, sqlite3_int64* value, std::string* error) {
  Statement statement;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK ||
      sqlite3_step(statement) != SQLITE_ROW) {
    *error = DatabaseMessage(db);
    return false;
  }
  *value = sqlite3_column_int64(statement, 0);
  return true;
}

// Where a row belongs. The keys are kept apart from the entries: ordering
// the rows into folders reads only the keys.
struct RowKey {
  // Each field is set as the row is read: a new key is not cleared first.
  RowKey() {}
  sqlite3_int64 id;
  sqlite3_int64 parent;
  sqlite3_int64 position;
};

// One column of the current row, read once. The connection is this
// thread's alone, so its values are read directly (sqlite3_value_*).
struct Column {
  explicit Column(sqlite3_stmt* statement, int column)
      : value(sqlite3_column_value(statement, column)), type(sqlite3_value_type(value)) {}
  sqlite3_int64 Integer() const { return sqlite3_value_int64(value); }
  // The text (as UTF-8) or blob bytes and their number; null and 0 for NULL.
  const unsigned char* Text(size_t* size) const {
    const unsigned char* text = sqlite3_value_text(value);
    *size = text ? static_cast<size_t>(sqlite3_value_bytes(value)) : 0;
    return text;
  }
  const unsigned char* Blob(size_t* size) const {
    const unsigned char* blob = static_cast<const unsigned char*>(sqlite3_value_blob(value));
    *size = static_cast<size_t>(sqlite3_value_bytes(value));
    return blob;
  }

  sqlite3_value* value;
  int type;
};

// Widens the ASCII characters at the start of the size bytes at text into
// out, one character per byte; how many there were.
size_t WidenAsciiPrefix(const unsigned char* text, size_t size, wchar_t* out) {
  size_t i = 0;
  while (i < size && text[i] < 0x80) {
    out[i] = static_cast<wchar_t>(text[i]);
    ++i;
  }
  return i;
}

void DecodeText(const unsigned char* text, size_t size, FolderData* into) {
  if (!text || size == 0) {
    into->ResizeText(0);
    return;
  }
  // Names and most texts are ASCII: one character per byte, written in
  // place into a block of the final length.
  if (WidenAsciiPrefix(text, size, into->ResizeText(size)) == size) return;
  std::wstring wide;
  AppendWideFromUtf8(reinterpret_cast<const char*>(text), size, &wide);
  into->AssignText(wide.data(), wide.size());
}

// The same for a name.
void DecodeName(const unsigned char* text, size_t size, FolderName* into) {
  if (WidenAsciiPrefix(text, size, into->Resize(size)) == size) return;
  std::wstring wide;
  AppendWideFromUtf8(reinterpret_cast<const char*>(text), size, &wide);
  into->Assign(wide.data(), wide.size());
}

double RealFromBytes(const unsigned char* bytes) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

void BytesFromReal(double value, unsigned char* bytes) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// One row of the entry table, checked; false with a message for a row that
// this format cannot hold.
bool ReadRow(sqlite3_stmt* statement, RowKey* row, FolderEntry* read, RowSeal* seal, std::string* error) {
  const Column id(statement, 0), parent(statement, 1), position(statement, 2), name(statement, 3),
      kindColumn(statement, 4), valueColumn(statement, 5), componentColumn(statement, 6);
  for (const Column* key : {&id, &parent, &position, &kindColumn}) {
    if (key->type != SQLITE_INTEGER) {
      *error = "an entry row has a malformed key";
      return false;
    }
  }
  row->id = id.Integer();
  row->parent = parent.Integer();
  row->position = position.Integer();
  sqlite3_int64 kind = kindColumn.Integer();
  if (row->id <= 0 || row->parent < 0) {
    *error = "an entry row has a malformed key";
    return false;
  }
  if (name.type != SQLITE_TEXT) {
    *error = "an entry has no name";
    return false;
  }
  FolderEntry& entry = *read;
  size_t nameSize = 0;
  const unsigned char* nameText = name.Text(&nameSize);
  DecodeName(nameText, nameSize, &entry.name);
  const int valueType = valueColumn.type;
  // The seal covers the stored bytes, before any conversion.
  unsigned char integer[8];
  sqlite3_int64 integerValue = 0;
  const unsigned char* value = nullptr;
  size_t valueSize = 0;
  if (valueType == SQLITE_INTEGER) {
    integerValue = valueColumn.Integer();
    IntegerBytes(integerValue, integer);
    value = integer;
    valueSize = 8;
  } else if (valueType == SQLITE_TEXT) {
    value = valueColumn.Text(&valueSize);
  } else if (valueType == SQLITE_BLOB) {
    value = valueColumn.Blob(&valueSize);
  }
  const int componentType = componentColumn.type;
  const unsigned char* component = nullptr;
  size_t componentSize = 0;
  if (componentType == SQLITE_TEXT) component = componentColumn.Text(&componentSize);
  seal->AddRow(row->id, row->parent, row->position, kind, nameText, nameSize, value, valueSize, component,
               componentSize);
  switch (kind) {
    case kStoredEmpty:
    case kStoredFolder:
    case kStoredObject:
      if (valueType != SQLITE_NULL) {
        *error = "entry " + QuotedName(entry.name) + " has an unexpected value";
        return false;
      }
      entry.kind = kind == kStoredEmpty ? FolderEntryKind::Value
                   : kind == kStoredFolder ? FolderEntryKind::Folder
                                           : FolderEntryKind::Object;
      if (kind == kStoredObject) {
        if (componentType != SQLITE_TEXT && componentType != SQLITE_NULL) {
          *error = "object entry " + QuotedName(entry.name) + " has a malformed component name";
          return false;
        }
        DecodeText(component, componentSize, &entry.data);
      }
      return true;
    case kStoredInteger:
      if (valueType != SQLITE_INTEGER || integerValue < INT32_MIN || integerValue > INT32_MAX) {
        *error = "integer entry " + QuotedName(entry.name) + " is malformed";
        return false;
      }
      entry.value.kind = FolderValueKind::Integer;
      entry.value.integer = static_cast<int32_t>(integerValue);
      return true;
    case kStoredReal:
      if (valueType != SQLITE_BLOB || valueSize != 8 || !value) {
        *error = "real entry " + QuotedName(entry.name) + " is malformed";
        return false;
      }
      entry.value.kind = FolderValueKind::Real;
      entry.value.real = RealFromBytes(value);
      return true;
    case kStoredText:
      if (valueType != SQLITE_TEXT) {
        *error = "text entry " + QuotedName(entry.name) + " is malformed";
        return false;
      }
      entry.value.kind = FolderValueKind::Text;
      DecodeText(value, valueSize, &entry.data);
      return true;
    case kStoredBytes:
      if (valueType != SQLITE_BLOB && valueType != SQLITE_NULL) {
        *error = "byte entry " + QuotedName(entry.name) + " is malformed";
        return false;
      }
      entry.kind = FolderEntryKind::Bytes;
      if (value && valueSize > 0) entry.data.AssignBytes(value, valueSize);
      return true;
    default:
      *error = "entry " + QuotedName(entry.name) + " is of an unknown kind";
      return false;
  }
}

// The rows of one folder: order[begin, end) in position order.
struct FolderRun {
  sqlite3_int64 parent;
  size_t begin;
  size_t end;
  bool placed;
};

// The runs of rows taken in order that share a parent and come in position
// order, in the order met.
std::vector<FolderRun> RunsOf(const std::vector<RowKey>& rows, const std::vector<size_t>& order) {
  std::vector<FolderRun> runs;
  for (size_t i = 0; i < order.size(); ++i) {
    const RowKey& row = rows[order[i]];
    if (i == 0 || row.parent != rows[order[i - 1]].parent || row.position < rows[order[i - 1]].position) {
      runs.push_back({row.parent, i, i + 1, false});
    } else {
      runs.back().end = i + 1;
    }
  }
  return runs;
}

// A folder's run by its parent's id. The ids written here are 1 to the
// number of rows: such parents index a table; other ids are found in the
// runs sorted by parent.
class RunIndex {
 public:
  // False when two runs share a parent.
  bool Build(std::vector<FolderRun>* runs, size_t rowCount) {
    m_Runs = runs;
    m_ByParent.clear();
    bool dense = true;
    for (const FolderRun& run : *runs) {
      if (run.parent < 0 || static_cast<uint64_t>(run.parent) > rowCount) {
        dense = false;
        break;
      }
    }
    if (dense) {
      m_ByParent.assign(rowCount + 1, kNone);
      for (size_t i = 0; i < runs->size(); ++i) {
        size_t& slot = m_ByParent[static_cast<size_t>((*runs)[i].parent)];
        if (slot != kNone) return false;
        slot = i;
      }
      return true;
    }
    std::sort(runs->begin(), runs->end(),
              [](const FolderRun& a, const FolderRun& b) { return a.parent < b.parent; });
    for (size_t i = 1; i < runs->size(); ++i) {
      if ((*runs)[i].parent == (*runs)[i - 1].parent) return false;
    }
    return true;
  }

  // The run of parent's rows, or null.
  FolderRun* Find(sqlite3_int64 parent) const {
    if (!m_ByParent.empty()) {
      if (parent < 0 || static_cast<uint64_t>(parent) >= m_ByParent.size()) return nullptr;
      size_t index = m_ByParent[static_cast<size_t>(parent)];
      return index == kNone ? nullptr : &(*m_Runs)[index];
    }
    auto found = std::lower_bound(m_Runs->begin(), m_Runs->end(), parent,
                                  [](const FolderRun& run, sqlite3_int64 id) { return run.parent < id; });
    return found == m_Runs->end() || found->parent != parent ? nullptr : &*found;
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<FolderRun>* m_Runs = nullptr;
  std::vector<size_t> m_ByParent;  // run index by parent id; empty when the runs are sorted instead
};

// Links the rows into a tree from the top folder down. Every row must hang
// below the top folder through Folder and Object entries, within the depth
// limit.
bool BuildTree(const std::vector<RowKey>& rows, std::vector<FolderEntry>& entries, const std::vector<size_t>& order,
               const RunIndex& runs, std::shared_ptr<FolderNode>* root, std::string* error) {
  auto top = std::make_shared<FolderNode>(0);
  std::vector<std::pair<sqlite3_int64, FolderNode*>> pending = {{0, top.get()}};
  size_t placed = 0;
  while (!pending.empty()) {
    sqlite3_int64 parent = pending.back().first;
    FolderNode* node = pending.back().second;
    pending.pop_back();
    FolderRun* found = runs.Find(parent);
    if (!found || found->placed) continue;
    found->placed = true;  // a parent id met twice would be a cycle
    node->Reserve(found->end - found->begin);
    for (size_t i = found->begin; i < found->end; ++i) {
      const RowKey& row = rows[order[i]];
      FolderEntry& entry = entries[order[i]];
      if (entry.kind == FolderEntryKind::Folder || entry.kind == FolderEntryKind::Object) {
        if (node->depth + 1 > kMaxFolderDepth) {
          *error = "folders are nested too deeply";
          return false;
        }
        entry.folder = std::make_shared<FolderNode>(node->depth + 1);
        pending.push_back({row.id, entry.folder.get()});
      }
      node->Append(std::move(entry));
      ++placed;
    }
  }
  if (placed != rows.size()) {
    *error = "some entries belong to no folder";
    return false;
  }
  *root = std::move(top);
  return true;
}

bool ReadSeal(sqlite3* db, sqlite3_int64* rows, sqlite3_int64* checksum, std::string* error) {
  Statement statement;
  if (sqlite3_prepare_v2(db, "SELECT entries, checksum FROM seal", -1, &statement, nullptr) != SQLITE_OK ||
      sqlite3_step(statement) != SQLITE_ROW || sqlite3_column_type(statement, 0) != SQLITE_INTEGER ||
      sqlite3_column_type(statement, 1) != SQLITE_INTEGER) {
    *error = "its seal is missing";
    return false;
  }
  *rows = sqlite3_column_int64(statement, 0);
  *checksum = sqlite3_column_int64(statement, 1);
  if (sqlite3_step(statement) != SQLITE_DONE) {
    *error = "its seal is malformed";
    return false;
  }
  return true;
}

bool ReadTree(sqlite3* db, std::shared_ptr<FolderNode>* root, std::string* error) {
  sqlite3_int64 sealedRows = 0;
  sqlite3_int64 sealedChecksum = 0;
  if (!ReadSeal(db, &sealedRows, &sealedChecksum, error)) return false;
  Statement statement;
  if (sqlite3_prepare_v2(db,
                         "SELECT id, parent, position, name, kind, value, component FROM entry ORDER BY id",
                         -1, &statement, nullptr) != SQLITE_OK) {
    *error = DatabaseMessage(db);
    return false;
  }
  std::vector<RowKey> rows;
  std::vector<FolderEntry> entries;
  // As many as the seal counts (within reason: the seal is checked below).
  const size_t expected =
      static_cast<size_t>(std::min<sqlite3_int64>(std::max<sqlite3_int64>(sealedRows, 0), 1 << 16));
  rows.reserve(expected);
  entries.reserve(expected);
  RowSeal seal;
  for (;;) {
    int step = sqlite3_step(statement);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) {
      *error = DatabaseMessage(db);
      return false;
    }
    rows.emplace_back();
    entries.emplace_back();
    if (!ReadRow(statement, &rows.back(), &entries.back(), &seal, error)) return false;
  }
  if (seal.Rows() != sealedRows || seal.Checksum() != sealedChecksum) {
    *error = "its entries do not match their seal";
    return false;
  }
  // Each folder's entries in position order. As written here, each
  // folder's rows follow one another in position order already; rows in any
  // other order are sorted first.
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<FolderRun> runs = RunsOf(rows, order);
  RunIndex index;
  if (!index.Build(&runs, rows.size())) {
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      if (rows[a].parent != rows[b].parent) return rows[a].parent < rows[b].parent;
      return rows[a].position < rows[b].position;
    });
    runs = RunsOf(rows, order);
    index.Build(&runs, rows.size());  // sorted, each parent's rows are one run
  }
  return BuildTree(rows, entries, order, index, root, error);
}

// The file holds exactly the pages the database counts: a file cut short is
// refused even where SQLite would read the missing end as zeros.
bool HasAllPages(sqlite3* db, const struct stat& info, std::string* error) {
  sqlite3_int64 pageSize = 0;
  sqlite3_int64 pageCount = 0;
  if (!PragmaInteger(db, "PRAGMA page_size", &pageSize, error) ||
      !PragmaInteger(db, "PRAGMA page_count", &pageCount, error)) {
    return false;
  }
  if (pageSize <= 0 || pageCount <= 0 || pageSize * pageCount != static_cast<sqlite3_int64>(info.st_size)) {
    *error = "it is truncated";
    return false;
  }
  return true;
}

bool Execute(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message ? message : DatabaseMessage(db);
  sqlite3_free(message);
  return false;
}

bool BindEntry(sqlite3_stmt* insert, sqlite3_int64 id, sqlite3_int64 parent, size_t position,
               const FolderEntry& entry, const std::string& name, const std::string& text,
               const std::string& component, unsigned char* realBytes) {
  sqlite3_reset(insert);
  sqlite3_clear_bindings(insert);
  int kind = kStoredEmpty;
  bool bound = sqlite3_bind_int64(insert, 1, id) == SQLITE_OK &&
               sqlite3_bind_int64(insert, 2, parent) == SQLITE_OK &&
               sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(position)) == SQLITE_OK &&
               sqlite3_bind_text(insert, 4, name.data(), static_cast<int>(name.size()), SQLITE_STATIC) == SQLITE_OK;
  switch (entry.kind) {
    case FolderEntryKind::Value:
      switch (entry.value.kind) {
        case FolderValueKind::Empty:
          kind = kStoredEmpty;
          break;
        case FolderValueKind::Integer:
          kind = kStoredInteger;
          bound = bound && sqlite3_bind_int64(insert, 6, entry.value.integer) == SQLITE_OK;
          break;
        case FolderValueKind::Real:
          kind = kStoredReal;
          BytesFromReal(entry.value.real, realBytes);
          bound = bound && sqlite3_bind_blob(insert, 6, realBytes, 8, SQLITE_STATIC) == SQLITE_OK;
          break;
        case FolderValueKind::Text:
          kind = kStoredText;
          bound = bound && sqlite3_bind_text(insert, 6, text.data(), static_cast<int>(text.size()),
                                             SQLITE_STATIC) == SQLITE_OK;
          break;
      }
      break;
    case FolderEntryKind::Bytes:
      kind = kStoredBytes;
      bound = bound && (entry.data.Size() == 0
                            ? sqlite3_bind_zeroblob(insert, 6, 0) == SQLITE_OK
                            : sqlite3_bind_blob(insert, 6, entry.data.Bytes(), static_cast<int>(entry.data.Size()),
                                                SQLITE_STATIC) == SQLITE_OK);
      break;
    case FolderEntryKind::Folder:
      kind = kStoredFolder;
      break;
    case FolderEntryKind::Object:
      kind = kStoredObject;
      bound = bound && sqlite3_bind_text(insert, 7, component.data(), static_cast<int>(component.size()),
                                         SQLITE_STATIC) == SQLITE_OK;
      break;
  }
  return bound && sqlite3_bind_int(insert, 5, kind) == SQLITE_OK;
}

// Adds a written row to the seal, with the bytes BindEntry stored.
void SealEntry(RowSeal* seal, sqlite3_int64 id, sqlite3_int64 parent, size_t position, const FolderEntry& entry,
               const std::string& name, const std::string& text, const std::string& component,
               const unsigned char* realBytes) {
  sqlite3_int64 kind = kStoredEmpty;
  unsigned char integer[8];
  const void* value = nullptr;
  size_t valueSize = 0;
  switch (entry.kind) {
    case FolderEntryKind::Value:
      switch (entry.value.kind) {
        case FolderValueKind::Empty:
          break;
        case FolderValueKind::Integer:
          kind = kStoredInteger;
          IntegerBytes(entry.value.integer, integer);
          value = integer;
          valueSize = 8;
          break;
        case FolderValueKind::Real:
          kind = kStoredReal;
          value = realBytes;
          valueSize = 8;
          break;
        case FolderValueKind::Text:
          kind = kStoredText;
          value = text.data();
          valueSize = text.size();
          break;
      }
      break;
    case FolderEntryKind::Bytes:
      kind = kStoredBytes;
      value = entry.data.Bytes();
      valueSize = entry.data.Size();
      break;
    case FolderEntryKind::Folder:
      kind = kStoredFolder;
      break;
    case FolderEntryKind::Object:
      kind = kStoredObject;
      break;
  }
  const bool hasComponent = entry.kind == FolderEntryKind::Object;
  seal->AddRow(id, parent, static_cast<sqlite3_int64>(position), kind, name.data(), name.size(), value, valueSize,
               hasComponent ? component.data() : nullptr, hasComponent ? component.size() : 0);
}

bool WriteTree(sqlite3* db, const FolderNode& root, RowSeal* seal, std::string* error) {
  Statement insert;
  if (sqlite3_prepare_v2(db,
                         "INSERT INTO entry(id, parent, position, name, kind, value, component) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                         -1, &insert, nullptr) != SQLITE_OK) {
    *error = DatabaseMessage(db);
    return false;
  }
  sqlite3_int64 nextId = 1;
  std::vector<std::pair<sqlite3_int64, const FolderNode*>> pending = {{0, &root}};
  // The UTF-8 of each row, in storage reused from row to row.
  std::string name;
  std::string text;
  std::string component;
  while (!pending.empty()) {
    sqlite3_int64 parent = pending.back().first;
    const FolderNode* node = pending.back().second;
    pending.pop_back();
    for (size_t position = 0; position < node->Count(); ++position) {
      const FolderEntry& entry = node->At(position);
      if (entry.kind == FolderEntryKind::Bytes && entry.data.Size() > static_cast<size_t>(INT32_MAX)) {
        *error = "entry " + QuotedName(entry.name) + " is too large";
        return false;
      }
      name.clear();
      AppendUtf8FromWide(entry.name.data(), entry.name.size(), &name);
      // The entry's data is characters for a Text value and an Object entry.
      text.clear();
      component.clear();
      if (entry.kind == FolderEntryKind::Value && entry.value.kind == FolderValueKind::Text) {
        AppendUtf8FromWide(entry.data.Text(), entry.data.TextLength(), &text);
      } else if (entry.kind == FolderEntryKind::Object) {
        AppendUtf8FromWide(entry.data.Text(), entry.data.TextLength(), &component);
      }
      unsigned char realBytes[8];
      sqlite3_int64 id = nextId++;
      if (!BindEntry(insert, id, parent, position, entry, name, text, component, realBytes) ||
          sqlite3_step(insert) != SQLITE_DONE) {
        *error = DatabaseMessage(db);
        return false;
      }
      SealEntry(seal, id, parent, position, entry, name, text, component, realBytes);
      if (entry.folder && (entry.kind == FolderEntryKind::Folder || entry.kind == FolderEntryKind::Object)) {
        pending.push_back({id, entry.folder.get()});
      }
    }
  }
  return true;
}

bool WriteSeal(sqlite3* db, const RowSeal& seal, std::string* error) {
  Statement insert;
  if (sqlite3_prepare_v2(db, "INSERT INTO seal(entries, checksum) VALUES(?1, ?2)", -1, &insert, nullptr) !=
          SQLITE_OK ||
      sqlite3_bind_int64(insert, 1, seal.Rows()) != SQLITE_OK ||
      sqlite3_bind_int64(insert, 2, seal.Checksum()) != SQLITE_OK || sqlite3_step(insert) != SQLITE_DONE) {
    *error = DatabaseMessage(db);
    return false;
  }
  return true;
}

}  // namespace

bool LoadFolderFile(const std::string& path, std::shared_ptr<FolderNode>* root, std::string* error) {
  std::string problem;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    *error = SystemErrorText("cannot open '" + path + "'", errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = "'" + path + "' is not a regular file";
    return false;
  }
  Database db;
  // The connection never leaves this thread: SQLite need not guard it.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    *error = "cannot open '" + path + "': " + DatabaseMessage(db);
    return false;
  }
  // Nothing in a file read here runs code of its own.
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_int64 applicationId = 0;
  sqlite3_int64 version = 0;
  // One read transaction for the whole load: the checks and the rows see the
  // same file, locked and validated once rather than once per statement.
  bool read = Execute(db, "BEGIN", &problem) && PragmaInteger(db, "PRAGMA application_id", &applicationId, &problem);
  if (read && applicationId != kApplicationId) {
    problem = "it is not a folder stream file";
    read = false;
  }
  read = read && PragmaInteger(db, "PRAGMA user_version", &version, &problem);
  if (read && version != kFormatVersion) {
    problem = "its format version " + std::to_string(version) + " is not supported";
    read = false;
  }
  // No whole-file check beyond the page count: every row is read and
  // checked against the seal, which is what decides that the content is the
  // content written. A file damaged only where no row is read (free pages,
  // the free list, unused header fields) loads exactly what was saved.
  read = read && HasAllPages(db, info, &problem) && ReadTree(db, root, &problem);
  if (!read) {
    *error = "cannot read folder stream file '" + path + "': " + problem;
    return false;
  }
  return true;
}

bool SaveFolderFile(const std::string& path, const FolderNode& root, std::string* error) {
  AtomicFileReplacement replacement;
  if (!replacement.Begin(path, error)) return false;
  std::string problem;
  {
    Database db;
    RowSeal seal;
    bool written =
        sqlite3_open_v2(replacement.TemporaryPath().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) == SQLITE_OK;
    if (!written) problem = DatabaseMessage(db);
    // The temporary file is flushed and renamed as a whole, so SQLite needs
    // neither a journal nor flushes of its own.
    written = written && Execute(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", &problem) &&
              Execute(db,
                      ("PRAGMA application_id=" + std::to_string(kApplicationId) +
                       "; PRAGMA user_version=" + std::to_string(kFormatVersion))
                          .c_str(),
                      &problem) &&
              Execute(db, "BEGIN", &problem) && Execute(db, kCreateTables, &problem) &&
              WriteTree(db, root, &seal, &problem) && WriteSeal(db, seal, &problem) &&
              Execute(db, "COMMIT", &problem);
    if (written && !db.Close()) {
      problem = DatabaseMessage(db);
      written = false;
    }
    if (!written) {
      *error = "cannot write folder stream file '" + path + "': " + problem;
      return false;  // the replacement removes the temporary file
    }
  }
  return replacement.Finish(error);
}
