// The host's folder stream file, from its tables: the fuzz input is a list
// of entry rows, written into a database of the folder-stream format with a
// correct seal (the format's FNV-1a hash over the rows as stored, see
// FolderStorage.h), so that the loader gets past its damage checks and the
// rows themselves are what varies: parents that are missing or form cycles,
// positions out of order, kinds and values that disagree, names that are
// not UTF-8, components that do not exist. The file is then opened and
// every entry read, as in fuzz_folder_stream_file.
//
// Each row: id, parent, position (a byte each; 0xFF for the position takes
// a 64-bit one), kind (a byte: 0..6, and beyond), name (length byte, raw
// UTF-8 bytes), value (type byte % 5: NULL, integer of 8 bytes, text,
// blob, or real as an 8-byte blob; text and blob take a length byte), and
// component (length byte; 0xFF for NULL).
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "FuzzHost.h"

namespace {

struct Row {
  sqlite3_int64 id = 0, parent = 0, position = 0, kind = 0;
  std::string name;
  int valueType = SQLITE_NULL;
  sqlite3_int64 integer = 0;
  std::string value;
  bool hasComponent = false;
  std::string component;
};

class Seal {
 public:
  void Number(uint64_t n) {
    for (int i = 0; i < 8; ++i) Byte(static_cast<unsigned char>(n >> (8 * i)));
  }
  void Field(const std::string& data) {
    Number(data.size());
    for (unsigned char c : data) Byte(c);
  }
  uint64_t hash = 0xCBF29CE484222325ull;

 private:
  void Byte(unsigned char c) {
    hash ^= c;
    hash *= 0x100000001B3ull;
  }
};

std::vector<Row> RowsFrom(fuzz::Input& input) {
  std::vector<Row> rows;
  while (!input.Empty() && rows.size() < 200) {
    Row row;
    row.id = input.Byte();
    row.parent = input.Byte();
    uint8_t position = input.Byte();
    row.position = position == 0xFF ? static_cast<sqlite3_int64>(static_cast<uint64_t>(input.Word()) |
                                                                  static_cast<uint64_t>(input.Word()) << 32)
                                     : position;
    row.kind = input.Byte() % 9;
    row.name = input.Bytes(input.Byte() % 32);
    switch (input.Byte() % 5) {
      case 0:
        break;
      case 1:
        row.valueType = SQLITE_INTEGER;
        row.integer = static_cast<sqlite3_int64>(static_cast<uint64_t>(input.Word()) |
                                                 static_cast<uint64_t>(input.Word()) << 32);
        break;
      case 2:
        row.valueType = SQLITE_TEXT;
        row.value = input.Bytes(input.Byte() % 64);
        break;
      case 3:
        row.valueType = SQLITE_BLOB;
        row.value = input.Bytes(input.Byte() % 64);
        break;
      case 4:
        row.valueType = SQLITE_BLOB;
        row.value = input.Bytes(8);
        break;
    }
    uint8_t component = input.Byte();
    if (component != 0xFF) {
      row.hasComponent = true;
      row.component = input.Bytes(component % 32);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The harness's own writer: the rows go into a database in memory, one
// connection for the process, which starts each input from the same empty
// database of the format; its image is then written to the file at once.
class TableWriter {
 public:
  TableWriter() {
    if (sqlite3_open(":memory:", &m_Db) != SQLITE_OK ||
        sqlite3_exec(m_Db,
                     "PRAGMA application_id=1399812726; PRAGMA user_version=1;"
                     "CREATE TABLE entry(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, position INTEGER NOT NULL, "
                     "name TEXT NOT NULL, kind INTEGER NOT NULL, value, component TEXT);"
                     "CREATE TABLE seal(entries INTEGER NOT NULL, checksum INTEGER NOT NULL)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      fprintf(stderr, "cannot make the empty database: %s\n", sqlite3_errmsg(m_Db));
      abort();
    }
    sqlite3_int64 size = 0;
    unsigned char* image = sqlite3_serialize(m_Db, "main", &size, 0);
    if (!image) abort();
    m_Empty.assign(reinterpret_cast<const char*>(image), static_cast<size_t>(size));
    sqlite3_free(image);
  }

  // The bytes of a database file holding rows and their seal.
  bool Write(const std::vector<Row>& rows, std::string* file) {
    unsigned char* start = static_cast<unsigned char*>(sqlite3_malloc64(m_Empty.size()));
    if (!start) return false;
    memcpy(start, m_Empty.data(), m_Empty.size());
    // The connection owns start from here on, even when this fails.
    if (sqlite3_deserialize(m_Db, "main", start, static_cast<sqlite3_int64>(m_Empty.size()),
                            static_cast<sqlite3_int64>(m_Empty.size()),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK) {
      return false;
    }
    sqlite3_exec(m_Db, "BEGIN", nullptr, nullptr, nullptr);
    InsertRows(rows);
    InsertSeal();
    if (sqlite3_exec(m_Db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_int64 size = 0;
    unsigned char* image = sqlite3_serialize(m_Db, "main", &size, 0);
    if (!image) return false;
    file->assign(reinterpret_cast<const char*>(image), static_cast<size_t>(size));
    sqlite3_free(image);
    return true;
  }

 private:
  void InsertRows(const std::vector<Row>& rows) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(m_Db, "INSERT OR IGNORE INTO entry VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)", -1, &insert, nullptr);
    for (const Row& row : rows) {
      sqlite3_reset(insert);
      sqlite3_clear_bindings(insert);
      sqlite3_bind_int64(insert, 1, row.id);
      sqlite3_bind_int64(insert, 2, row.parent);
      sqlite3_bind_int64(insert, 3, row.position);
      sqlite3_bind_text(insert, 4, row.name.data(), static_cast<int>(row.name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 5, row.kind);
      if (row.valueType == SQLITE_INTEGER) sqlite3_bind_int64(insert, 6, row.integer);
      if (row.valueType == SQLITE_TEXT)
        sqlite3_bind_text(insert, 6, row.value.data(), static_cast<int>(row.value.size()), SQLITE_TRANSIENT);
      if (row.valueType == SQLITE_BLOB)
        sqlite3_bind_blob(insert, 6, row.value.data(), static_cast<int>(row.value.size()), SQLITE_TRANSIENT);
      if (row.hasComponent)
        sqlite3_bind_text(insert, 7, row.component.data(), static_cast<int>(row.component.size()), SQLITE_TRANSIENT);
      sqlite3_step(insert);
    }
    sqlite3_finalize(insert);
  }

  // The seal over the rows as SQLite stored them, in id order.
  void InsertSeal() {
    Seal seal;
    sqlite3_int64 count = 0;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(m_Db, "SELECT id, parent, position, name, kind, value, component FROM entry ORDER BY id", -1,
                       &select, nullptr);
    while (select && sqlite3_step(select) == SQLITE_ROW) {
      for (int column : {0, 1, 2, 4}) seal.Number(static_cast<uint64_t>(sqlite3_column_int64(select, column)));
      auto text = [&](int column) {
        const unsigned char* data = sqlite3_column_text(select, column);
        return std::string(reinterpret_cast<const char*>(data), data ? sqlite3_column_bytes(select, column) : 0);
      };
      seal.Field(text(3));
      int type = sqlite3_column_type(select, 5);
      if (type == SQLITE_INTEGER) {
        std::string bytes;
        uint64_t value = static_cast<uint64_t>(sqlite3_column_int64(select, 5));
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
        seal.Field(bytes);
      } else if (type == SQLITE_TEXT) {
        seal.Field(text(5));
      } else if (type == SQLITE_BLOB) {
        const void* blob = sqlite3_column_blob(select, 5);
        seal.Field(std::string(static_cast<const char*>(blob), blob ? sqlite3_column_bytes(select, 5) : 0));
      } else {
        seal.Field(std::string());
      }
      seal.Field(sqlite3_column_type(select, 6) == SQLITE_TEXT ? text(6) : std::string());
      ++count;
    }
    sqlite3_finalize(select);
    sqlite3_stmt* sealInsert = nullptr;
    sqlite3_prepare_v2(m_Db, "INSERT INTO seal VALUES(?1, ?2)", -1, &sealInsert, nullptr);
    sqlite3_bind_int64(sealInsert, 1, count);
    sqlite3_bind_int64(sealInsert, 2, static_cast<sqlite3_int64>(seal.hash));
    sqlite3_step(sealInsert);
    sqlite3_finalize(sealInsert);
  }

  sqlite3* m_Db = nullptr;
  std::string m_Empty;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Host();
  // Kept for the life of the process, as the host is.
  static TableWriter* writer = new TableWriter();
  fuzz::Input input(data, size);
  std::vector<Row> rows = RowsFrom(input);
  std::string file;
  if (!writer->Write(rows, &file)) return 0;
  fuzz::ReadFolderStreamFile(
      fuzz::WriteInputFile("tables.steps", reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  return 0;
}
