#include "Engine.h"

#include "FuncTrace.h"

CEngine::CEngine() {
  TAV_TRACE("CEngine.CEngine", "");
  TAV_INFO(" Return ", 0);
}

CEngine::~CEngine() {
  TAV_TRACE("CEngine.~CEngine", "");
  TAV_INFO(" Return ", 0);
}

HRESULT CEngine::FinalConstruct() {
  TAV_TRACE("CEngine.FinalConstruct", "");
  const HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  TAV_INFO(" Return ", hr);
  return hr;
}

void CEngine::FinalRelease() {
  TAV_TRACE("Engine.FinalRelease", "");
  if (m_pFTM) {
    m_pFTM->Release();
    m_pFTM = nullptr;
  }
  TAV_RECORD(morlisk::kInformation, "CEngine.FinalRelease");
}

STDMETHODIMP CEngine::get_Version(LONG*) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::put_WindowHandle(LONG_PTR) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_WindowHandle(LONG_PTR*) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::put_ProductName(BSTR) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_ProductName(BSTR*) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::put_TimeOut(LONG) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_TimeOut(LONG*) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_Documents(struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_ModuleInfos(struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_UILanguages(struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_Scanners(struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_Converters(struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_VerticalDictionaries(struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_RecognitionLanguages(struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_SpellLanguages(struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_BarcodeTypes(struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_ImageFiles(struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_MemoryBitmaps(struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_UILang(LONG*) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::put_UILang(LONG) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_UDManager(struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_SettingManager(struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::SetDialogFolderPath(DIALOG_FOLDER, BSTR) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::GetDialogFolderPath(DIALOG_FOLDER, BSTR*) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::get_ProcessID(LONG*) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::Init(BSTR, BSTR) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::SetDefaults() { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::SaveSettings(BSTR) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::LoadSettings(BSTR) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::IsMultiPageFormat(LONG, VARIANT_BOOL*) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::GetErrorInfo(LONG, BSTR*, BSTR*) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::GetWFFileInfo(BSTR, struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::Links(LINKTYPE, struct IDispatch**) { return Error(E_NOTIMPL); }
STDMETHODIMP CEngine::GetEmptyWFInfo(struct IDispatch**) { return Error(E_NOTIMPL); }
