// The converter manager: the hub component behind the output converters. It lists the
// converters (the catalogue's and the copies made of them), gives each converter's tree of
// properties and their enumerated values, and keeps every property value in the engine's
// setting store under "Converters", per settings collection (session).
//
// Made by the component service: IDMDLMManager::CreateInstance(CLSID_DMConverterManager,
// IID_IDMConverterManager). Positions in the comments count the operations after IUnknown;
// the Reserved operations hold places and answer E_NOTIMPL. Texts come back as new values
// (ICVVar) the caller reads at once. Every operation may be called from any thread.
#pragma once

#include "Duskmere.h"

namespace DM {

struct IDMNode;
struct IDMConverter;
struct IDMConverterProperty;

// Result of a clone under a name in use.
inline constexpr HRESULT DM_E_CONVERTEREXISTS = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);

// A list of nodes of the manager's tree.
struct IDMNodeList : IUnknown {
  STDMETHOD(Reserved1)() = 0;
  STDMETHOD(Reserved2)() = 0;
  STDMETHOD(Reserved3)() = 0;
  STDMETHOD(Reserved4)() = 0;
  STDMETHOD(Reserved5)() = 0;
  STDMETHOD(Reserved6)() = 0;
  STDMETHOD(Reserved7)() = 0;
  STDMETHOD(Reserved8)() = 0;
  STDMETHOD(Reserved9)() = 0;
  STDMETHOD(Reserved10)() = 0;
  STDMETHOD(Reserved11)() = 0;
  STDMETHOD(GetCount)(LONG* count) = 0;                            // 12
  STDMETHOD(GetItem)(LONG index, IP<IDMNode>* node, LONG flags) = 0;  // 13: zero-based; DISP_E_BADINDEX outside
};

// One node: stands for a converter (IDMConverter) or a property (IDMConverterProperty).
struct IDMNode : IUnknown {
  STDMETHOD(Reserved1)() = 0;
  STDMETHOD(Reserved2)() = 0;
  STDMETHOD(Reserved3)() = 0;
  STDMETHOD(Reserved4)() = 0;
  STDMETHOD(Reserved5)() = 0;
  STDMETHOD(Reserved6)() = 0;
  STDMETHOD(GetObject)(IUnknown** object) = 0;  // 7: one added reference
};

// The values an enumerated property allows, in order.
struct IDMConverterEnum : IUnknown {
  STDMETHOD(GetCount)(LONG* count) = 0;  // 1
  // The entry at index with its display name (wide text); DISP_E_BADINDEX outside.
  STDMETHOD(GetLocalizedItem)(LONG sid, LONG index, IP<ICVVar>* name, LONG* value, bool* enabled) = 0;  // 2
  // The entry at index with its plain name (narrow text).
  STDMETHOD(GetItem)(LONG sid, LONG index, IP<ICVVar>* name, LONG* value, bool* enabled) = 0;  // 3
  // The entry whose plain or display name is name (ASCII case ignored); DISP_E_BADINDEX when none.
  STDMETHOD(FindItem)(LONG sid, const char* name, LONG* value, bool* enabled, LONG* index) = 0;  // 4
};

// Kinds of property (IDMConverterProperty::GetType).
enum DMPropertyKind : LONG {
  DMPK_BOOL = 1,
  DMPK_STRINGA = 2,
  DMPK_STRING = 3,
  DMPK_LONG = 4,
  DMPK_DOUBLE = 5,
  DMPK_ENUM = 6,
  DMPK_GROUP = 7,
};

// Property categories (IDMConverterProperty::GetCategory).
inline constexpr LONG DMPC_GENERAL = 0;
inline constexpr LONG DMPC_PASSWORD = 12;

// One property of a converter (or the root group of its properties).
struct IDMConverterProperty : IUnknown {
  // 1: the engine setting's full name, narrow text ("Converters.Text.TXT.Pdf.Password").
  STDMETHOD(GetFullName)(IP<ICVVar>* name) = 0;
  STDMETHOD(GetDisplayName)(IP<ICVVar>* name) = 0;  // 2: wide text
  STDMETHOD(GetType)(LONG* kind) = 0;               // 3: DMPropertyKind
  STDMETHOD(GetCategory)(LONG sid, LONG* category) = 0;  // 4
  STDMETHOD(IsEnabled)(LONG sid, bool* enabled) = 0;     // 5
  STDMETHOD(IsVisible)(LONG sid, bool* visible) = 0;     // 6
  // 7: a new value holding the property's value in that session (CVT_LONG for integers and
  // enumerated values, CVT_BOOL, CVT_STRINGA, CVT_STRING, CVT_DOUBLE); empty for a group.
  STDMETHOD(GetValue)(LONG sid, IP<ICVVar>* value) = 0;
  STDMETHOD(Reserved8)() = 0;
  STDMETHOD(Reserved9)() = 0;
  // 10: stores the value in that session. An enumerated property takes a number of its list
  // or the narrow-text name of one (E_INVALIDARG for another name); the store refuses a
  // number outside the list. A value of another type gives DISP_E_TYPEMISMATCH.
  STDMETHOD(SetValue)(LONG sid, IP<ICVVar> value) = 0;
  STDMETHOD(GetEnumValues)(IP<IDMConverterEnum>* values) = 0;  // 11: empty when not enumerated
  STDMETHOD(Reserved12)() = 0;
  STDMETHOD(GetChildNodes)(IP<IDMNodeList>* children) = 0;  // 13
  STDMETHOD(Reserved14)() = 0;
  // 15: the property of that dotted name below this one; DISP_E_BADINDEX when none.
  STDMETHOD(GetChild)(BSTR name, IP<IDMConverterProperty>* child) = 0;
};

// One converter.
struct IDMConverter : IUnknown {
  STDMETHOD(GetName)(IP<ICVVar>* name) = 0;  // 1: wide text ("Converters.Text.TXT")
  STDMETHOD(Reserved2)() = 0;
  STDMETHOD(IsOriginal)(bool* original) = 0;  // 3: false for a copy
  // 4: the converter this one was copied from; E_FAIL for an original, and the manager's
  // failure when that converter is gone.
  STDMETHOD(GetParent)(IP<IDMConverter>* parent) = 0;
  STDMETHOD(GetDisplayName)(IP<ICVVar>* name) = 0;  // 5: wide text
  STDMETHOD(Reserved6)() = 0;
  STDMETHOD(Reserved7)() = 0;
  // 8: "." gives the root of the property tree; other paths a property below it.
  STDMETHOD(GetPropertyNode)(const OLECHAR* path, IP<IDMConverterProperty>* node) = 0;
  // 9: the property of that dotted name; DISP_E_BADINDEX when none.
  STDMETHOD(GetProperty)(BSTR name, IP<IDMConverterProperty>* node) = 0;
  STDMETHOD(Reserved10)() = 0;
  // 11: a new map, child name (narrow text) to sub-path (wide text), of that session.
  STDMETHOD(GetChildConverters)(LONG sid, IP<ICVC_Map>* children) = 0;
  // 12: the map becomes the list of that session. Names and paths hold no line break, and
  // names no "="; such an entry gives E_INVALIDARG and changes nothing.
  STDMETHOD(SetChildConverters)(LONG sid, IP<ICVC_Map> children) = 0;
  STDMETHOD(SaveSettings)(LONG sid, BSTR file) = 0;  // 13: every setting of the converter
  STDMETHOD(LoadSettings)(LONG sid, BSTR file) = 0;  // 14
  STDMETHOD(LoadDefaults)(LONG sid) = 0;             // 15
  STDMETHOD(CopySettings)(LONG sourceSid, LONG targetSid, LONG flags) = 0;  // 16
  // 17: a new converter "Converters.User.<name>" (name may also be given whole), a copy of
  // this one whose defaults are this one's values in session 0, written by this one's writer.
  // A name in use gives DM_E_CONVERTEREXISTS, a name the store cannot hold E_INVALIDARG.
  STDMETHOD(Clone)(BSTR name, IP<IDMConverter>* copy) = 0;
  STDMETHOD(Reserved18)() = 0;
  STDMETHOD(PrepareProperties)() = 0;  // 19: nothing to prepare
};

struct IDMConverterManager : IUnknown {
  STDMETHOD(Init)(LONG reserved1, LONG reserved2, IP<IDuskmere> hub) = 0;  // 1
  STDMETHOD(SetUILang)(LONG language) = 0;                                 // 2: texts stay English
  // 3: the converter of that name (ASCII case ignored); DISP_E_BADINDEX when none.
  STDMETHOD(GetConverter)(BSTR name, IP<IDMConverter>* converter) = 0;
  // 4: one node per converter: the catalogue's in order, then the copies in the order made.
  STDMETHOD(GetRoot)(LONG reserved, IP<IDMNodeList>* list) = 0;
  // 5: removes a copy; an original gives E_ACCESSDENIED, an unknown name DISP_E_BADINDEX.
  STDMETHOD(RemoveConverter)(BSTR name) = 0;
  STDMETHOD(LoadSettings)(LONG sid, BSTR file) = 0;  // 6: null or empty name: E_INVALIDARG
  STDMETHOD(SaveSettings)(LONG sid, BSTR file) = 0;  // 7: every converter, copies included
  STDMETHOD(SetDefaults)(LONG sid) = 0;              // 8
};

}  // namespace DM

TAV_INTERFACE_ID(DM::IDMNodeList, "3E1F2A60-5C1B-4D7E-8F20-6B9A1C3D5E01");
TAV_INTERFACE_ID(DM::IDMNode, "3E1F2A61-5C1B-4D7E-8F20-6B9A1C3D5E01");
TAV_INTERFACE_ID(DM::IDMConverterEnum, "3E1F2A62-5C1B-4D7E-8F20-6B9A1C3D5E01");
TAV_INTERFACE_ID(DM::IDMConverterProperty, "80308C87-8087-468A-B67C-BAF8F4320A0A");
TAV_INTERFACE_ID(DM::IDMConverter, "61F69265-E1EC-4C4F-B2C7-901BE107E78C");
TAV_INTERFACE_ID(DM::IDMConverterManager, "6D56B101-1ED6-4A6B-B7F9-A46B6E252345");

namespace DM {
inline constexpr IID IID_IDMConverterManager = IidOf<IDMConverterManager>();
inline constexpr IID IID_IDMConverter = IidOf<IDMConverter>();
inline constexpr IID IID_IDMConverterProperty = IidOf<IDMConverterProperty>();
inline constexpr CLSID CLSID_DMConverterManager = tav::MakeGuid("B47416FE-0C1C-4A8D-98E3-E9BF05D345BF");
}  // namespace DM
