// Value conversion: variants to display text and back, the module's own
// integer and real-number parsers, a one-element XML extractor and the path
// separator fix. All text is wide; views are borrowed, never copied.
#pragma once

#include <stdint.h>

#include "ComponentTypes.h"
#include "StringsAndVariants.h"
#include "REFString.h"

// Formats into buffer (size characters, terminator included) and never writes
// past it: text that does not fit is cut and zero-terminated. Returns the
// number of characters in the buffer; 0 with an empty buffer when the format
// fails or size is 0 (then nothing is written).
int _swprintf(wchar_t* buffer, unsigned int size, const wchar_t* format, ...);

// Display text of a variant: a string as it is, an object by its name, a
// number with automatic decimals. New reference, or null for a null value or
// when no string can be made.
IString* ISCreate(IVariant* value);
// Display text with a precision code: -16 hexadecimal, -24/-42, -23/-32, -22
// and other values below -1 a byte as eight bit characters, -1 automatic
// decimals, 0 none, n > 0 n decimals.
IString* ISCreate(IVariant* value, SHORT precision);
// Text of a value that reads back as the same value, for the persistence
// formats: ISCreate(IVariant*), except for a real whose display text does not
// read back as the same double (more than nine decimals, 1e300, DBL_MIN,
// -0.0 survives as "-0"), which is written as the shortest text that does
// (0.30000000000000004, 1e+300, 2.2250738585072014e-308). New reference, or
// null for a null value.
IString* ISCreateExact(IVariant* value);
// "#" and hexadecimal digits, at least six.
IString* ISCreateHex(uint32_t value);
// A colour word stored blue-high as "#RRGGBB".
IString* ISCreateColor(uint32_t value);

// Typed variant from text: leading blanks and control characters are dropped
// from the caller's view itself; numeric text becomes a number, other text a
// string. New reference or null.
IVariant* IVCreateConvert(CREFString& text);

// Typed variant from text, read as the kind of the value like holds, for a
// load into an existing parameter: a string takes the text as it stands (no
// blank is dropped), an integer the text when the whole of it is a 32-bit
// integer (ReadExactInteger), a real the text when the whole of it is a real
// (ReadExactReal: 1e+300, nan, -inf). Otherwise, and when like is null, an
// object or empty, the text is typed as IVCreateConvert types it (and the
// caller's view is trimmed as there). New reference or null.
IVariant* IVCreateConvertLike(CREFString& text, IVariant* like);

// Integer with optional sign; "#" switches to hexadecimal. Stops quietly at
// the first character it does not accept.
LONG _IS2Integer(CREFString text, int base);
// Real number with optional sign and fraction; "#" reads hexadecimal.
double _IS2Double(CREFString text);

// Every "\" of the viewed text becomes "/", in place. E_FAIL for empty text.
LONG CheckSeparator(tagREFString text);

// Extracts the first element named by tag (up to its first ">", " " or CR)
// from text: attributes and content become views into text. With consume
// non-zero, text is advanced past the element. E_FAIL when not found.
LONG XMLGetTAGGED(CREFString& text, CREFString& tag, CREFString& attributes, CREFString& content,
                  SHORT consume);
