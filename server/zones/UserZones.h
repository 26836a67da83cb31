// The User zones of a page, a cached child of the page (CKitPage): the shared collection
// members of CZonesBase, the operations on the user zone set (templates, adding, removing,
// shifting, scaling, selecting), and the second face IRealTimeZoneManager, the page's
// interactive zone editing with undo and redo through the hub page's zone editor.
#pragma once

#include <functional>

#include "UserZone.h"
#include "ZonesBase.h"

class CUserZones : public CZonesBase<&CLSID_UserZones, IUserZones, &IID_IUserZones, CUserZone, IUserZone, ZoneKind::User>,
                   public ATL::IDispatchImpl<IRealTimeZoneManager, &IID_IRealTimeZoneManager, &LIBID_Tavrelix, 9, 0> {
 public:
  CUserZones();
  ~CUserZones();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CUserZones)
  COM_INTERFACE_ENTRY(IUserZones)
  COM_INTERFACE_ENTRY(IRealTimeZoneManager)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY2(IDispatch, IUserZones)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // Both faces report through error information.
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override {
    return riid == IID_IUserZones || riid == IID_IRealTimeZoneManager ? S_OK : S_FALSE;
  }

  // IUserZones: the operations on the set.
  STDMETHOD(SaveTemplate)(BSTR FileName, VARIANT_BOOL ToFile) override;
  STDMETHOD(RestoreUserZones)(VARIANT_BOOL* ZonesRestored) override;
  STDMETHOD(Add)(ZONETYPE Type, LONG Index, IUserZone** Zone) override;
  STDMETHOD(Remove)(VARIANT Item) override;
  STDMETHOD(RemoveAll)() override;
  STDMETHOD(ShiftZones)(TAVRPOINT* Shift) override;
  STDMETHOD(ScaleZones)(float Percent) override;
  STDMETHOD(SelectAll)() override;
  STDMETHOD(DeselectAll)() override;

  // IRealTimeZoneManager.
  STDMETHOD(AddZone)(TAVRRECT* Rect, ZONETYPE Type) override;
  STDMETHOD(RemoveZone)(LONG UniqueID) override;
  STDMETHOD(ChangeZoneType)(LONG UniqueID, ZONETYPE Type) override;
  STDMETHOD(ChangeZoneContentType)(LONG UniqueID, CHR_FILTER Content) override;
  STDMETHOD(ChangeZoneShape)(LONG UniqueID, SAFEARRAY* Shape) override;
  STDMETHOD(DeleteAllTableLine)(LONG UniqueID) override;
  STDMETHOD(ChangeTableLineStyle)(LONG UniqueID, CELLBORDERSTYLE GridBorder, CELLBORDERSTYLE LineBorder) override;
  STDMETHOD(put_FindAdditionalZones)(VARIANT_BOOL Find) override;
  STDMETHOD(ChangeZoneFillingMethod)(LONG UniqueID, FILLINGMETHOD Method) override;
  STDMETHOD(ChangeZoneRecognitionModule)(LONG UniqueID, RECOGNITIONMODULE Module) override;
  STDMETHOD(ChangeZoneOrder)(SAFEARRAY* UniqueIDs) override;
  STDMETHOD(ProcessZoneChanges)() override;
  STDMETHOD(put_BufferedUpdateMode)(VARIANT_BOOL Buffered) override;
  STDMETHOD(get_BufferedUpdateMode)(VARIANT_BOOL* Buffered) override;
  STDMETHOD(Clear)() override;
  STDMETHOD(CanUndo)(UNDOREDOTYPE* Type, VARIANT_BOOL* Available) override;
  STDMETHOD(CanRedo)(UNDOREDOTYPE* Type, VARIANT_BOOL* Available) override;
  STDMETHOD(Undo)() override;
  STDMETHOD(Redo)() override;

 private:
  using Editor = DM::IP<DM::IDMRealTimeZoneManager>;
  using EditorCall = std::function<HRESULT(DM::IDMRealTimeZoneManager*)>;
  using ZoneCall = std::function<HRESULT(DM::IDMRealTimeZoneManager*, DM::IP<DM::IDMZone>, LONG)>;

  // The user zone list's ordering face (E_FAIL without one).
  HRESULT ZoneListFace(DM::IP<DM::IDMZoneList>* face) const;
  // The selection bit of every zone set or cleared.
  HRESULT ChangeSelection(const CFuncTrace& _tavTrace, LONG set, LONG clear);
  // An array argument: null gives E_POINTER, one that check refuses E_INVALIDARG (recorded).
  static HRESULT CheckArray(const CFuncTrace& _tavTrace, SAFEARRAY* array, const std::function<HRESULT()>& check);
  // Shift or Scale of every zone of an enumeration of the collection, up to the first failure.
  HRESULT ForEachZone(const std::function<HRESULT(IUserZone*)>& call);

  // The page's editor, and the zone for an identifier (-1: none); S_OK only for a zone found.
  HRESULT LookupZone(LONG id, Editor* editor, DM::IP<DM::IDMZone>* zone) const;
  // An editor request: the editor asked for, call made, the result passed through
  // StartOCRIfNeeded when filtered, a failure recorded.
  HRESULT EditorRequest(const CFuncTrace& _tavTrace, bool filtered, const EditorCall& call);
  // A request about one zone (-1: the selected zones, with the no-zone flag 1).
  HRESULT ZoneRequest(const CFuncTrace& _tavTrace, LONG id, const ZoneCall& call);
  // When the editor asks for recognition (DOCUMENT_ZOP_NEEDOCR_ERR), the page is recognised
  // by a workflow of the document and the request made once more; its result is the result.
  HRESULT StartOCRIfNeeded(HRESULT hr, const EditorCall& call, DM::IDMRealTimeZoneManager* editor);
  HRESULT RecognizePage();
  HRESULT UndoRedo(const CFuncTrace& _tavTrace, UNDOREDOTYPE* Type, VARIANT_BOOL* Available,
                   HRESULT (STDMETHODCALLTYPE DM::IDMRealTimeZoneManager::*query)(LONG*, LONG*));
};
