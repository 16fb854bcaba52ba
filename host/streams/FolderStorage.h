// Folder stream files on disk: one SQLite database per file.
//
// The database carries application_id 0x536F7276 ("Sorv") and user_version
// 1, and two tables:
//
//   entry(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,
//         position INTEGER NOT NULL, name TEXT NOT NULL,
//         kind INTEGER NOT NULL, value, component TEXT)
//   seal(entries INTEGER NOT NULL, checksum INTEGER NOT NULL)
//
// parent is 0 for the entries of the top folder, else the id of the Folder
// or Object entry that holds the entry; position orders the entries of one
// folder. kind and value: 0 empty value (NULL), 1 integer (INTEGER, 32-bit),
// 2 real (BLOB, the 8 bytes of the IEEE double, little-endian, so that every
// bit pattern survives), 3 text (TEXT, UTF-8), 4 bytes (BLOB), 5 folder
// (NULL), 6 object (NULL; component holds the component name). The one row
// of seal holds the number of entry rows and a 64-bit FNV-1a hash over them
// in id order (every column, as stored), so that a value damaged inside an
// otherwise intact page is found too.
#pragma once

#include <memory>
#include <string>

#include "FolderTree.h"

// Reads the file at path (UTF-8) into a new tree. The file is opened read
// only and checked: the format marks, the file's length against its page
// count, every row and the seal over all of them. A foreign or truncated
// file, or one whose rows or seal read back other than as written, gives
// false and a message. Damage where no row is stored (free pages, the free
// list, unused header fields) is not looked for: such a file holds exactly
// what was saved and loads.
bool LoadFolderFile(const std::string& path, std::shared_ptr<FolderNode>* root, std::string* error);

// Writes the tree to path, replacing the file at once (AtomicFile.h). False
// with a message when it cannot; the file is then unchanged.
bool SaveFolderFile(const std::string& path, const FolderNode& root, std::string* error);
