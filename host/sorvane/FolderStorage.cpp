// SQLite storage of folder stream files.
#include "FolderStorage.h"

#include <errno.h>
#include <sqlite3.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <utility>
#include <vector>

#include "AtomicFile.h"
#include "StreamText.h"

namespace {

const int kApplicationId = 0x536F7276;  // "Sorv"
const int kFormatVersion = 1;

// These numbers are what the kind column holds, so changing any of them makes existing files
// unreadable.
enum StoredKind {
  kStoredEmpty = 0,
  kStoredInteger = 1,
  kStoredReal = 2,
  kStoredText = 3,
  kStoredBytes = 4,
  kStoredFolder = 5,
  kStoredObject = 6,
};

// A parent of 0 means the top folder; value has no declared type so it can hold an integer, a blob
// or text; component is set only for object entries.
const char kCreateTable[] =
    "CREATE TABLE entry(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, position INTEGER NOT NULL, "
    "name TEXT NOT NULL, kind INTEGER NOT NULL, value, component TEXT)";

// Closes the connection on every path out.
class Database {
 public:
  ~Database() {
    if (m_Handle) sqlite3_close_v2(m_Handle);
  }
  // Lets sqlite3_open_v2 write the handle straight into the wrapper.
  sqlite3** operator&() { return &m_Handle; }
  operator sqlite3*() const { return m_Handle; }
  // Closes now; false when SQLite could not finish (the file is then suspect).
  bool Close() {
    // sqlite3_close fails with SQLITE_BUSY while statements are unfinalised; the handle is then
    // kept so the destructor still closes it.
    int result = sqlite3_close(m_Handle);
    if (result == SQLITE_OK) m_Handle = nullptr;
    return result == SQLITE_OK;
  }

 private:
  sqlite3* m_Handle = nullptr;
};

class Statement {
 public:
  // sqlite3_finalize on a null statement does nothing, so an unprepared wrapper is harmless.
  ~Statement() { sqlite3_finalize(m_Handle); }
  sqlite3_stmt** operator&() { return &m_Handle; }
  operator sqlite3_stmt*() const { return m_Handle; }

 private:
  sqlite3_stmt* m_Handle = nullptr;
};

// db is null only when opening could not even allocate a connection.
std::string DatabaseMessage(sqlite3* db) {
  const char* message = db ? sqlite3_errmsg(db) : nullptr;
  return message ? message : "unknown SQLite error";
}

// The single integer a pragma answers, or false.
bool PragmaInteger(sqlite3* db, const char* sql, sqlite3_int64* value, std::string* error) {
  Statement statement;
  // Only the first row is stepped; its column 0 is the answer.
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK ||
      sqlite3_step(statement) != SQLITE_ROW) {
    *error = DatabaseMessage(db);
    return false;
  }
  *value = sqlite3_column_int64(statement, 0);
  return true;
}

bool PassesIntegrityCheck(sqlite3* db, std::string* error) {
  Statement statement;
  // The argument 1 limits the check to at most one reported problem, so a single row is read.
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &statement, nullptr) != SQLITE_OK) {
    *error = DatabaseMessage(db);
    return false;
  }
  int step = sqlite3_step(statement);
  if (step != SQLITE_ROW) {
    *error = DatabaseMessage(db);
    return false;
  }
  const unsigned char* verdict = sqlite3_column_text(statement, 0);
  // An intact database answers exactly "ok"; anything else is the first problem found, put into
  // the message.
  if (!verdict || strcmp(reinterpret_cast<const char*>(verdict), "ok") != 0) {
    *error = std::string("damaged database (") + (verdict ? reinterpret_cast<const char*>(verdict) : "") + ")";
    return false;
  }
  return true;
}

struct StoredRow {
  sqlite3_int64 id;
  sqlite3_int64 parent;
  FolderEntry entry;
};

std::wstring ColumnText(sqlite3_stmt* statement, int column) {
  // The text pointer is fetched before the byte count, so the count is the UTF-8 length; a NULL
  // column gives an empty string.
  const unsigned char* text = sqlite3_column_text(statement, column);
  int bytes = sqlite3_column_bytes(statement, column);
  return WideFromUtf8(reinterpret_cast<const char*>(text), text ? static_cast<size_t>(bytes) : 0);
}

// Bytes are little-endian whatever the host order, so files move between machines; 1.0, with bits
// 0x3FF0000000000000, is stored as 00 00 00 00 00 00 F0 3F.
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
  // Inverse of RealFromBytes: byte i takes bits 8i to 8i+7.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// One row of the entry table, checked; false with a message for a row that
// this format cannot hold.
bool ReadRow(sqlite3_stmt* statement, StoredRow* row, std::string* error) {
  // Columns follow ReadTree's SELECT: id, parent, position, name, kind, value, component; position
  // is checked but not kept, since order comes from the query.
  for (int column : {0, 1, 2, 4}) {
    if (sqlite3_column_type(statement, column) != SQLITE_INTEGER) {
      *error = "an entry row has a malformed key";
      return false;
    }
  }
  row->id = sqlite3_column_int64(statement, 0);
  row->parent = sqlite3_column_int64(statement, 1);
  sqlite3_int64 kind = sqlite3_column_int64(statement, 4);
  // Id 0 is reserved for the top folder, which appears only as a parent.
  if (row->id <= 0 || row->parent < 0) {
    *error = "an entry row has a malformed key";
    return false;
  }
  if (sqlite3_column_type(statement, 3) != SQLITE_TEXT) {
    *error = "an entry has no name";
    return false;
  }
  FolderEntry& entry = row->entry;
  entry.name = ColumnText(statement, 3);
  int valueType = sqlite3_column_type(statement, 5);
  switch (kind) {
    case kStoredEmpty:
    case kStoredFolder:
    case kStoredObject:
      // These kinds carry no value, and WriteTree leaves column 6 unbound for them.
      if (valueType != SQLITE_NULL) {
        *error = "entry '" + Utf8FromWide(entry.name) + "' has an unexpected value";
        return false;
      }
      entry.kind = kind == kStoredEmpty ? FolderEntryKind::Value
                   : kind == kStoredFolder ? FolderEntryKind::Folder
                                           : FolderEntryKind::Object;
      if (kind == kStoredObject) {
        int componentType = sqlite3_column_type(statement, 6);
        if (componentType != SQLITE_TEXT && componentType != SQLITE_NULL) {
          *error = "object entry '" + Utf8FromWide(entry.name) + "' has a malformed component name";
          return false;
        }
        // A NULL component reads as an empty name.
        entry.component = ColumnText(statement, 6);
      }
      return true;
    case kStoredInteger: {
      sqlite3_int64 value = sqlite3_column_int64(statement, 5);
      // The value is read before its type is known, but it is used only when the column is a true
      // integer within 32 bits.
      if (valueType != SQLITE_INTEGER || value < INT32_MIN || value > INT32_MAX) {
        *error = "integer entry '" + Utf8FromWide(entry.name) + "' is malformed";
        return false;
      }
      entry.value.kind = FolderValueKind::Integer;
      entry.value.integer = static_cast<int32_t>(value);
      return true;
    }
    case kStoredReal: {
      const unsigned char* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 5));
      // Reals are stored as 8-byte blobs, not SQLite REAL, so their bits round-trip exactly.
      if (valueType != SQLITE_BLOB || sqlite3_column_bytes(statement, 5) != 8 || !bytes) {
        *error = "real entry '" + Utf8FromWide(entry.name) + "' is malformed";
        return false;
      }
      entry.value.kind = FolderValueKind::Real;
      entry.value.real = RealFromBytes(bytes);
      return true;
    }
    case kStoredText:
      if (valueType != SQLITE_TEXT) {
        *error = "text entry '" + Utf8FromWide(entry.name) + "' is malformed";
        return false;
      }
      entry.value.kind = FolderValueKind::Text;
      entry.value.text = ColumnText(statement, 5);
      return true;
    case kStoredBytes: {
      // NULL is accepted as well as a blob; an empty blob may give a null pointer, hence the size
      // test below.
      if (valueType != SQLITE_BLOB && valueType != SQLITE_NULL) {
        *error = "byte entry '" + Utf8FromWide(entry.name) + "' is malformed";
        return false;
      }
      entry.kind = FolderEntryKind::Bytes;
      const unsigned char* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 5));
      int size = sqlite3_column_bytes(statement, 5);
      if (bytes && size > 0) entry.bytes.assign(bytes, bytes + size);
      return true;
    }
    default:
      *error = "entry '" + Utf8FromWide(entry.name) + "' is of an unknown kind";
      return false;
  }
}

// Links the rows into a tree from the top folder down. Every row must hang
// below the top folder through Folder and Object entries, within the depth
// limit.
bool BuildTree(std::vector<StoredRow>& rows, std::shared_ptr<FolderNode>* root, std::string* error) {
  // Rows arrive ordered by parent, position and id, so each list here is already in position
  // order.
  std::map<sqlite3_int64, std::vector<size_t>> children;  // parent -> rows, in position order
  for (size_t i = 0; i < rows.size(); ++i) children[rows[i].parent].push_back(i);

  auto top = std::make_shared<FolderNode>(0);
  // A stack of (row id, node) pairs, walked depth first from the top folder with id 0.
  std::vector<std::pair<sqlite3_int64, FolderNode*>> pending = {{0, top.get()}};
  size_t placed = 0;
  while (!pending.empty()) {
    sqlite3_int64 parent = pending.back().first;
    FolderNode* node = pending.back().second;
    pending.pop_back();
    auto found = children.find(parent);
    if (found == children.end()) continue;
    // Entries are moved out of rows; afterwards rows is only counted.
    std::vector<size_t> members = std::move(found->second);
    children.erase(found);  // a parent id met twice would be a cycle
    for (size_t index : members) {
      FolderEntry& entry = rows[index].entry;
      if (entry.kind == FolderEntryKind::Folder || entry.kind == FolderEntryKind::Object) {
        // A child of a node at depth d gets depth d+1, and anything deeper than kMaxFolderDepth is
        // refused.
        if (node->depth + 1 > kMaxFolderDepth) {
          *error = "folders are nested too deeply";
          return false;
        }
        entry.folder = std::make_shared<FolderNode>(node->depth + 1);
        pending.push_back({rows[index].id, entry.folder.get()});
      }
      node->entries.push_back(std::move(entry));
      ++placed;
    }
  }
  // Rows whose parent is never reached stay unplaced: for rows 1 (folder, parent 0), 2 (integer,
  // parent 1) and 3 (parent 7), placed is 2 of 3. A row below a value entry is caught the same
  // way, since value entries are never expanded.
  if (placed != rows.size()) {
    *error = "some entries belong to no folder";
    return false;
  }
  *root = std::move(top);
  return true;
}

bool ReadTree(sqlite3* db, std::shared_ptr<FolderNode>* root, std::string* error) {
  Statement statement;
  // id breaks ties between equal positions, so the order is the same on every load.
  if (sqlite3_prepare_v2(db,
                         "SELECT id, parent, position, name, kind, value, component FROM entry "
                         "ORDER BY parent, position, id",
                         -1, &statement, nullptr) != SQLITE_OK) {
    *error = DatabaseMessage(db);
    return false;
  }
  std::vector<StoredRow> rows;
  for (;;) {
    int step = sqlite3_step(statement);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) {
      *error = DatabaseMessage(db);
      return false;
    }
    StoredRow row;
    if (!ReadRow(statement, &row, error)) return false;
    rows.push_back(std::move(row));
  }
  return BuildTree(rows, root, error);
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
  // Reset and clear so that no value or component of the previous entry carries over; cleared
  // parameters are NULL, as ReadRow expects for kinds without a value.
  sqlite3_reset(insert);
  sqlite3_clear_bindings(insert);
  int kind = kStoredEmpty;
  // Strings are bound SQLITE_STATIC, so the caller's name, text, component and realBytes must
  // outlive the step; WriteTree keeps them in locals until then.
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
      // An empty byte array is bound as a zero-length blob, because data() of an empty vector may
      // be null and binding a null pointer stores NULL.
      bound = bound && (entry.bytes.empty()
                            ? sqlite3_bind_zeroblob(insert, 6, 0) == SQLITE_OK
                            : sqlite3_bind_blob(insert, 6, entry.bytes.data(), static_cast<int>(entry.bytes.size()),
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
  // The kind is bound last because the switch decides it.
  return bound && sqlite3_bind_int(insert, 5, kind) == SQLITE_OK;
}

bool WriteTree(sqlite3* db, const FolderNode& root, std::string* error) {
  Statement insert;
  if (sqlite3_prepare_v2(db,
                         "INSERT INTO entry(id, parent, position, name, kind, value, component) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                         -1, &insert, nullptr) != SQLITE_OK) {
    *error = DatabaseMessage(db);
    return false;
  }
  // Ids are handed out in visiting order: every entry of a node gets its id before any of its
  // folders is expanded, so the top's folder A and integer B get 1 and 2, and A's children start
  // at 3 with parent 1.
  sqlite3_int64 nextId = 1;
  std::vector<std::pair<sqlite3_int64, const FolderNode*>> pending = {{0, &root}};
  while (!pending.empty()) {
    sqlite3_int64 parent = pending.back().first;
    const FolderNode* node = pending.back().second;
    pending.pop_back();
    for (size_t position = 0; position < node->entries.size(); ++position) {
      const FolderEntry& entry = node->entries[position];
      // SQLite's bind calls take an int length.
      if (entry.bytes.size() > static_cast<size_t>(INT32_MAX)) {
        *error = "entry '" + Utf8FromWide(entry.name) + "' is too large";
        return false;
      }
      std::string name = Utf8FromWide(entry.name);
      std::string text = Utf8FromWide(entry.value.text);
      std::string component = Utf8FromWide(entry.component);
      unsigned char realBytes[8];
      sqlite3_int64 id = nextId++;
      if (!BindEntry(insert, id, parent, position, entry, name, text, component, realBytes) ||
          sqlite3_step(insert) != SQLITE_DONE) {
        *error = DatabaseMessage(db);
        return false;
      }
      // A folder or object entry with no node is stored without children.
      if (entry.folder && (entry.kind == FolderEntryKind::Folder || entry.kind == FolderEntryKind::Object)) {
        pending.push_back({id, entry.folder.get()});
      }
    }
  }
  return true;
}

}  // namespace

bool LoadFolderFile(const std::string& path, std::shared_ptr<FolderNode>* root, std::string* error) {
  std::string problem;
  struct stat info;
  // stat first, so that a folder or device gets a clear message rather than an SQLite error.
  if (stat(path.c_str(), &info) != 0) {
    *error = SystemErrorText("cannot open '" + path + "'", errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = "'" + path + "' is not a regular file";
    return false;
  }
  Database db;
  // Read only and without SQLITE_OPEN_CREATE, so a missing file is never created.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    *error = "cannot open '" + path + "': " + DatabaseMessage(db);
    return false;
  }
  // Nothing in a file read here runs code of its own.
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_int64 applicationId = 0;
  sqlite3_int64 version = 0;
  // Each check runs only if all before it passed, so problem keeps the first failure: application
  // id, format version, integrity, then the tree itself.
  bool read = PragmaInteger(db, "PRAGMA application_id", &applicationId, &problem);
  if (read && applicationId != kApplicationId) {
    problem = "it is not a folder stream file";
    read = false;
  }
  read = read && PragmaInteger(db, "PRAGMA user_version", &version, &problem);
  if (read && version != kFormatVersion) {
    problem = "its format version " + std::to_string(version) + " is not supported";
    read = false;
  }
  read = read && PassesIntegrityCheck(db, &problem) && ReadTree(db, root, &problem);
  if (!read) {
    *error = "cannot read folder stream file '" + path + "': " + problem;
    return false;
  }
  return true;
}

// The whole database is written into the temporary file that Begin makes; the target is replaced
// only by Finish, so a failure leaves it untouched.
bool SaveFolderFile(const std::string& path, const FolderNode& root, std::string* error) {
  AtomicFileReplacement replacement;
  if (!replacement.Begin(path, error)) return false;
  std::string problem;
  {
    // The inner block closes the connection before Finish flushes and renames the file.
    Database db;
    bool written =
        sqlite3_open_v2(replacement.TemporaryPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (!written) problem = DatabaseMessage(db);
    // The temporary file is flushed and renamed as a whole, so SQLite needs
    // neither a journal nor flushes of its own.
    written = written && Execute(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", &problem) &&
              Execute(db,
                      ("PRAGMA application_id=" + std::to_string(kApplicationId) +
                       "; PRAGMA user_version=" + std::to_string(kFormatVersion))
                          .c_str(),
                      &problem) &&
              Execute(db, "BEGIN", &problem) && Execute(db, kCreateTable, &problem) &&
              WriteTree(db, root, &problem) && Execute(db, "COMMIT", &problem);
    // A close that does not complete leaves the file in doubt, so it fails the save.
    if (written && !db.Close()) {
      problem = DatabaseMessage(db);
      written = false;
    }
    if (!written) {
      *error = "cannot write folder stream file '" + path + "': " + problem;
      return false;  // the replacement removes the temporary file
    }
  }
  // Sets the target's permissions, flushes the temporary file and renames it over the target.
  return replacement.Finish(error);
}
