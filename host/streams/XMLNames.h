// How the XML stream spells names and text that XML cannot hold as they are.
//
// An element name is the entry's name with every character that may not
// stand at its place in an XML name (a space, "(", a leading digit, ":",
// ...) written as "_xHHHH_" (four upper-case hex digits; eight for values
// above FFFF), and every "_" that is followed by "x" written as "_x005F_",
// so that decoding is exact: "ReadTimeout(ms)" <-> "ReadTimeout_x0028_ms_x0029_",
// "Item 3" <-> "Item_x0020_3", "3D" <-> "_x0033_D", "_x" <-> "_x005F_x".
// Decoding turns every "_x" followed by four or eight hex digits and "_"
// back into its character and leaves anything else as it is, so names from
// files written by other tools come through unchanged.
//
// Text is escaped by libxml2 ("<", "&", ...). Text with characters that XML
// 1.0 cannot carry at all (most control characters, U+FFFE, lone
// surrogates) is written with the same "_xHHHH_" escapes and the attribute
// escaped="1" on its element.
#pragma once

#include <string>

// The XML element name (UTF-8) for name. An empty name gives "".
std::string EncodeXMLName(const std::wstring& name);
// The same for the length characters at name, into *element (whose storage
// is reused).
void EncodeXMLNameInto(const wchar_t* name, size_t length, std::string* element);
// The name an element name (UTF-8) stands for.
std::wstring DecodeXMLName(const std::string& element);
// The same for the length bytes at element, into *name (whose storage is
// reused when large enough).
void DecodeXMLNameInto(const char* element, size_t length, std::wstring* name);

// True when text holds a character that XML 1.0 text cannot carry.
bool NeedsTextEscapes(const std::wstring& text);
bool NeedsTextEscapes(const wchar_t* text, size_t length);
// text with those characters, and "_" before "x", escaped as above.
std::wstring EscapeText(const std::wstring& text);
// Undoes EscapeText (and DecodeXMLName's escapes) on wide text.
std::wstring UnescapeText(const std::wstring& text);
