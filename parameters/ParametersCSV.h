// CSV export of a parameter collection: one comma-separated record of the
// parameters' values, in collection order, for tables and logs. There is no
// reader.
//
// Values are written as ISCreateExact writes them: a real keeps its display
// text when that reads back as the same double, else it is written as the
// shortest text that does (1e+300, not 255 digits of it).
// For the values 1, 2.5 and abc the record is 1,2.5,abc; with
// PERSIST_WITHNAMES each field is name=value (a=1,b=2.5,c=abc).
// PERSIST_COMPACT leaves out the transient results (PARAMFLAG_TRANSIENT).
// Nothing is quoted or escaped and no line end is written: a value text
// holding "," gives the record more fields than parameters, and ending the
// record is the stream's business.
//
// Every piece of text is one IDataStream::Write of the characters with the
// size given as twice their number (the framework's CSV convention); empty
// pieces are not written. Host's thread. Always returns 0.
#pragma once

#include "ParameterPersistence.h"

namespace parameter_csv {

// Writes the characters of text, if it has any.
inline void WriteText(IDataStream* stream, tagREFString text) {
  if (text.m_Length <= 0 || !text.m_Text) return;
  stream->Write(text.m_Text, text.m_Length * 2, 0);
}

inline void WriteText(IDataStream* stream, IString* text) { WriteText(stream, PersistTextOf(text)); }

inline void WriteCharacter(IDataStream* stream, const wchar_t* character) { WriteText(stream, {1, character}); }

}  // namespace parameter_csv

// Writes the record (see the top of this file). Nothing is written when the
// stream is not a CSV stream. Always 0.
template <class C>
LONG SaveParametersCSV(C& parameters, IDataStream* stream, LONG mode) {
  using namespace parameter_csv;
  // The CSV interface only tells that the stream is meant for this text.
  SmartPtrAttach<ICSVStream> csv(QueryParameterInterface<ICSVStream>(stream, IID_ICSVStream));
  if (!csv.Get()) return S_OK;
  bool first = true;
  LONG count = 0;
  for (LONG i = 0; parameters.get_Count(&count) >= 0 && i < count; ++i) {
    IVariant* current = nullptr;
    DropOutputOnFailure(parameters.get_ItemVariant(i, &current), current);
    SmartPtrAttach<IVariant> value(current);
    LONG flags = 0;
    if (parameters.get_ItemFlags(i, &flags) < 0) continue;  // gone meanwhile
    if ((mode & PERSIST_COMPACT) && (flags & PARAMFLAG_TRANSIENT)) continue;

    if (!first) WriteCharacter(csv, L",");
    first = false;
    if (mode & PERSIST_WITHNAMES) {
      IString* name = nullptr;
      DropOutputOnFailure(parameters.get_ItemName(i, &name), name);
      SmartPtrAttach<IString> held(name);
      WriteText(csv, held.Get());
      WriteCharacter(csv, L"=");
    }
    SmartPtrAttach<IString> text(value.Get() ? ISCreateExact(value.Get()) : nullptr);
    WriteText(csv, text.Get());
  }
  return S_OK;
}
