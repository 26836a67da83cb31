// CWFUtil: the stateless utility base of the workflow handler and its children: the step-class
// table, the value conversions between VARIANTs and data-container values, the page-id
// lookup, the owner's interface language and the enumerator of the workflow collections.
#pragma once

#include <vector>

#include "../core/HubPtr.h"
#include "DMWorkflow.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CWFUtil {
 public:
  // The WFSTEP_TYPE of a step class (WFSTEP_UNKNOWN for another class).
  static WFSTEP_TYPE StepTypeFromCLSID(const GUID* stepClass);
  // The class of a step type (GUID_NULL for 0 and for values above 14).
  static const GUID* CLSIDFromStepType(WFSTEP_TYPE type);

  // Stores a client's VARIANT into target; creator makes the values an array needs. Target
  // stays as it was on every failure.
  static HRESULT VariantToCVVar(const VARIANT& source, DM::IP<DM::ICVVar> target, DM::IP<DM::IDMDLMManager> creator);
  // Writes a data-container value into *out. Object values need an owner document (the
  // document's client-advise relay passes it; the workflow callers pass none, and get
  // E_FAIL): a hub page of it becomes its IPage, its own hub document the document.
  static HRESULT CVVarToVariant(DM::IP<DM::ICVVar> value, VARIANT* out, IUnknown* ownerDocument);

  // The unique id of the page at an index of a hub document (preset -1).
  static HRESULT PageIDFromIndex(DM::IP<DM::IDMDocument> document, LONG pageIndex, LONG* uniqueID);
  // The user-interface language of the document or engine that owns the asker.
  static HRESULT GetOwnerUILang(IUnknown* asker, LONG* language);
  // An IEnumVARIANT over a copy of items.
  static HRESULT CreateVariantEnum(const std::vector<VARIANT>& items, IUnknown** enumerator);

 private:
  static HRESULT ScalarToCVVar(const VARIANT& source, DM::ICVVar* target);
  static HRESULT ArrayToCVVar(const VARIANT& source, DM::ICVVar* target, DM::IP<DM::IDMDLMManager>& creator);
  static HRESULT VectorToVariant(DM::ICVVar* value, VARIANT* out, IUnknown* ownerDocument);
  static HRESULT ObjectToVariant(DM::ICVVar* value, VARIANT* out, IUnknown* ownerDocument);

 public:
  // Steps, workflow objects and information tags (WFUtilItems.cpp).
  // A display text ("title", "explanation") of a hub component or tag in the user-interface
  // language of the asker's owner; *text is null when there is none.
  static HRESULT GetResourceText(IUnknown* asker, DM::IP<DM::IDMResources> resources, const char* textName, BSTR* text);
  // Every parameter of a bag as WFPARAMETER records (the record found through asker's type
  // information), one parameter by name, and one parameter stored.
  static HRESULT ParamsToArray(IDispatch* asker, DM::IP<DM::IParams> bag, SAFEARRAY** parameters);
  static HRESULT ReadParam(DM::IP<DM::IParams> bag, BSTR name, VARIANT* value);
  static HRESULT WriteParam(DM::IP<DM::IParams> bag, BSTR name, const VARIANT& value,
                            DM::IP<DM::IDMDLMManager> creator);
  // A class identifier in registry form ("{...}", upper case) as a new BSTR.
  static HRESULT ClassText(const GUID& clsid, BSTR* text);
  // The class of a component; with unwrap, that of the component a wrapping one wraps.
  static HRESULT ComponentClass(DM::IP<DM::IDMComponent> component, bool unwrap, GUID* clsid);

  // Icons (WFUtilIcons.cpp): a new 32-bit bottom-up section holding a copy of the source's
  // pixels (a source of another depth converted), or null; and a memory stream at offset 0 holding a 32-bit bitmap file of the
  // colour bitmap premultiplied by the mask (its blue value) as alpha. The caller keeps and
  // deletes its bitmaps.
  static HBITMAP CopyToDIB32(HBITMAP source);
  static HRESULT CreateAlphaBitmapStream(HBITMAP colour, HBITMAP mask, IStream** stream);
};
