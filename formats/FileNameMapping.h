// File-name mapping: portable forms of the file paths that steps store.
//
// Two anchors come from the host's "Registry" component: section "Workspace"
// key "InstallPath" (the install path) and key "AppPath", and section
// "Mappings", whose keys name path prefixes. A path is stored
//   - mapped: "[InstallPath]" or "[" + mapping name + "]" followed by the
//     rest of the path (FILENAMEMap, undone by FILENAMEUnmap), or
//   - relative: zero or more parent steps "..\" (two dots and a backslash)
//     followed by the rest of the path (FILENAMECreateRelative, undone by
//     FILENAMECreateAbsolute).
// Paths are compared as this system's file system compares them: every
// character counts, letter case included, and a prefix (the install path, a
// mapping) matches only a whole folder of the path (FILENAMEIsUnder); only
// the mapping name in "[...]" is compared ignoring case. Every output string is a new
// host string with one reference for the caller (possibly the input string
// itself with a new reference, where stated); a null output pointer gives
// E_POINTER. Host's thread or a step's worker thread.
#pragma once

#include "ComponentTypes.h"
#include "StringsAndVariants.h"

// Status of FILENAMEMap when the host has no "Registry" component.
const LONG FILENAME_E_NOREGISTRY = static_cast<LONG>(0x80040010u);

// True when path lies in folder or is folder itself: path begins with the
// characters of folder, letter case counting, and the match ends at a folder
// boundary: folder ends with "/", or path ends or goes on with "/" right
// after it. "/opt/app/x" and "/opt/app" lie under "/opt/app";
// "/opt/application/x" and "/opt/App/x" do not. False when either is empty.
bool FILENAMEIsUnder(tagREFString path, tagREFString folder);

// The install path ("Workspace"/"InstallPath", read with IRegistryEx into a
// buffer of 178 characters). Returns ReadString's status, or E_FAIL without
// a registry; *path is always set, to an empty string when nothing was read
// (null only when no string can be made, with E_FAIL).
LONG FILENAMEGetInstallPath(IString** path);

// The folder of the file the host has open ("ActiveWorkspace": its path up
// to, not including, the last '/', when that slash is not the first
// character), status 0; otherwise as FILENAMEGetInstallPath for the key
// "AppPath".
LONG FILENAMEGetAppPath(IString** path);

// The mapped form of path: "[InstallPath]" + rest when path lies under the
// install path (FILENAMEIsUnder; with relative non-zero, the rest alone
// without one leading separator, or "[InstallPath]" when nothing is left);
// otherwise "[" + name + "]" + rest for the first entry of "Mappings" under
// whose value path lies.
// 0; E_FAIL when no mapping applies; GetSection's status when that fails;
// FILENAME_E_NOREGISTRY without a registry. *mapped is null on failure.
LONG FILENAMEMap(IString* path, IString** mapped, SHORT relative);

// The absolute path of a mapped form: the value of "InstallPath" or of the
// named mapping followed by the rest, every backslash made a slash. 0;
// E_FAIL on any failure (not a mapped form, unknown name, no registry),
// with *path null.
LONG FILENAMEUnmap(IString* mapped, IString** path);

// path relative to base when the two share at least two folder levels below
// the root (characters compared exactly, letter case counting): parent steps "..\" for the folders of base below the common
// part, then the rest of path. 0 when made relative; 1 when *relative is
// path itself (nothing in common); 0 with *relative = path itself when
// either text is empty; 0 with *relative null for a null path.
LONG FILENAMECreateRelative(IString* base, IString* path, IString** relative);

// The absolute path of relative against base: each leading "..\" climbs
// one folder of base, then "/" and the rest with backslashes made slashes.
// A relative that is empty, has at most two characters and no parent step,
// contains ':' or begins with '/' is already absolute: its backslashes are
// made slashes in the string itself and *absolute is that string. Always 0
// (E_POINTER for a null output; 0 with *absolute null for a null relative).
LONG FILENAMECreateAbsolute(IString* base, IString* relative, IString** absolute);

// The same against the application path (useAppPath non-zero) or the
// install path (useAppPath 0) as base.
LONG FILENAMECreateRelative(IString* path, IString** relative, int useAppPath);
LONG FILENAMECreateAbsolute(IString* relative, IString** absolute, int useAppPath);
