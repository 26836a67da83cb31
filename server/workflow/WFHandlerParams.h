// CWFHandler's parameters: the temporary bag, the steps' parameters, and the copies
// between them and the document's settings.
// Part of the handler template; included by WFHandler.h.
#pragma once

#include "WFHandler.h"

// The value is converted into a fresh CVVar before the bag is touched, so a name or value that
// fails leaves an earlier entry under that name as it was. Without a bag the result is E_FAIL.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::SetTempParam(BSTR Name, VARIANT Value, VARIANT_BOOL ForceUse) {
  TAV_TRACE("WFHandler.SetTempParam", "strName=%ws, varValue=%i", Name, Value.vt);
  std::string name;
  DM::IP<DM::ICVVar> value;
  HRESULT hr = ParamName(Name, name);
  if (SUCCEEDED(hr)) hr = NewValue(value);
  if (SUCCEEDED(hr)) hr = VariantToCVVar(Value, value, m_iDLMManager);
  // ForceUse only adds a flag to the value, and it is set before the value goes into the bag. Any
  // non-zero VARIANT_BOOL counts, not just VARIANT_TRUE.
  if (SUCCEEDED(hr) && ForceUse) hr = value->SetFlags(0x80, 0);
  if (SUCCEEDED(hr)) hr = m_iTempParams ? m_iTempParams->SetValue(name.c_str(), value.get()) : E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// The bag's own error code is returned for a name it cannot deliver, and Value is written only
// after the lookup has succeeded.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::GetTempParam(BSTR Name, VARIANT* Value) {
  TAV_TRACE("WFHandler.GetTempParam", "strName=%ws, varValue=0x%x", Name, Value);
  std::string name;
  DM::IP<DM::ICVVar> value;
  HRESULT hr = ParamName(Name, name);
  if (SUCCEEDED(hr)) hr = m_iTempParams ? m_iTempParams->GetValue(name.c_str(), &value) : E_FAIL;
  if (SUCCEEDED(hr)) hr = CVVarToVariant(value, Value, nullptr);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// A missing bag counts as already empty here, while SetTempParam and GetTempParam fail with E_FAIL
// in that case.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::ClearTempParams() {
  TAV_TRACE("WFHandler.ClearTempParams", "");
  if (m_iTempParams) m_iTempParams->Clear();
  TAV_EXIT(S_OK);
}

// Changes a parameter that a step of the current description already has; it never adds a new one.
// If no step has the name, the caller gets WORKFLOW_PARAMNOTFOUND_ERR. A description must exist
// and no run may be active.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::SetWFParam(BSTR Name, VARIANT Value) {
  TAV_TRACE("WFHandler.SetWFParam", "strName=%ws, varValue=%i", Name, Value.vt);
  std::string name;
  HRESULT hr = ParamName(Name, name);
  DM::IP<DM::IDMWFDescription> description = Description();
  if (SUCCEEDED(hr) && !description) hr = HRESULT{WORKFLOW_INVALID_ERR};
  if (SUCCEEDED(hr)) hr = RefuseWhileRunning();
  DM::IP<DM::ICVVar> value;
  if (SUCCEEDED(hr)) hr = NewValue(value);
  if (SUCCEEDED(hr)) hr = VariantToCVVar(Value, value, m_iDLMManager);
  if (SUCCEEDED(hr)) hr = SetStepParam(description, name.c_str(), value);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::GetWFParam(BSTR Name, VARIANT* pValue) {
  TAV_TRACE("WFHandler.GetWFParam", "strName=%ws, varValue=0x%x", Name, pValue);
  TAV_RETURN(ReadWFParam(Name, pValue));
}

// A null BSTR and an empty one mean the same by COM convention, so both are refused. On refusal
// narrow is left unchanged.
template <class Owner>
HRESULT CWFHandler<Owner>::ParamName(BSTR name, std::string& narrow) {
  if (!name || !*name) return E_INVALIDARG;
  narrow = tav::ToUtf8(name);
  return S_OK;
}

template <class Owner>
HRESULT CWFHandler<Owner>::NewValue(DM::IP<DM::ICVVar>& value) {
  if (!m_iDLMManager) return E_FAIL;
  return Create(DM::CLSID_Corvane, value);
}

// There is no check for an active run here, unlike in SetWFParam, so parameters can be read while
// the workflow runs.
template <class Owner>
HRESULT CWFHandler<Owner>::ReadWFParam(BSTR Name, VARIANT* Value) {
  std::string name;
  HRESULT hr = ParamName(Name, name);
  DM::IP<DM::IDMWFDescription> description = Description();
  if (SUCCEEDED(hr) && !description) hr = HRESULT{WORKFLOW_INVALID_ERR};
  DM::IP<DM::ICVVar> value;
  if (SUCCEEDED(hr)) hr = GetStepParam(description, name.c_str(), value);
  if (SUCCEEDED(hr)) hr = CVVarToVariant(value, Value, nullptr);
  return hr;
}

// Asks the steps in index order and goes on only while the answer is WORKFLOW_PARAMNOTFOUND_ERR.
// With three steps where only step 1 has the name, step 0 says not found, step 1 returns S_OK and
// step 2 is not asked. A description with no steps gives not found as well.
template <class Owner>
template <class Access>
HRESULT CWFHandler<Owner>::EachStep(DM::IP<DM::IDMWFDescription>& description, Access access) {
  LONG count = 0;
  HRESULT hr = description->GetStepCount(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    DM::IP<DM::IDMWFStep> step;
    DM::IP<DM::IParams> params;
    hr = description->GetStep(i, &step);
    if (SUCCEEDED(hr)) hr = step->GetParams(&params);
    if (SUCCEEDED(hr)) hr = access(params.get());
    // Success and real errors both leave the loop here; only "not found" moves on to the next
    // step.
    if (hr != HRESULT{WORKFLOW_PARAMNOTFOUND_ERR}) return hr;
  }
  return HRESULT{WORKFLOW_PARAMNOTFOUND_ERR};
}

// The value goes to the first step that has the name; later steps with the same name keep theirs.
// The lookup into present is just a probe, and its failure code is what tells EachStep to go on.
template <class Owner>
HRESULT CWFHandler<Owner>::SetStepParam(DM::IP<DM::IDMWFDescription> description, const char* name, DM::IP<DM::ICVVar> value) {
  return EachStep(description, [&](DM::IParams* params) {
    DM::IP<DM::ICVVar> present;
    HRESULT hr = params->GetValue(name, &present);  // only a step that has it takes it
    return FAILED(hr) ? hr : params->SetValue(name, value.get());
  });
}

template <class Owner>
HRESULT CWFHandler<Owner>::GetStepParam(DM::IP<DM::IDMWFDescription> description, const char* name, DM::IP<DM::ICVVar>& value) {
  return EachStep(description, [&](DM::IParams* params) { return params->GetValue(name, &value); });
}

template <class Owner>
HRESULT CWFHandler<Owner>::FillTempParamsFromSettings() {
  DM::IP<DM::IDMDocument> document = HubDocument();
  if (!document) return HRESULT{WORKFLOW_DOCUMENT_ERR};
  int session = 0;
  HRESULT hr = document->GetSessionId(&session);
  return FAILED(hr) ? hr : AddSettingsAsTempParams(session);
}

// Copies settings into the bag for names that are not there yet, so a value set by the caller
// beats the setting. Rows with direction 1 are skipped here and rows with direction 0 in
// StoreWFParamsInSettings; other rows travel both ways. The bag must exist.
template <class Owner>
HRESULT CWFHandler<Owner>::AddSettingsAsTempParams(int session) {
  for (const WFParamSettingRow& row : CWFParamSettingMap::Rows()) {
    if (row.direction == 1) continue;
    HRESULT hr = m_iTempParams->Find(row.key);
    if (SUCCEEDED(hr)) continue;
    if (hr != HRESULT{WORKFLOW_PARAMNOTFOUND_ERR}) return hr;
    DM::IP<DM::ICVVar> value;
    hr = NewValue(value);
    if (SUCCEEDED(hr)) hr = CWFParamSettingMap::ReadSettingToParam(session, row, value.get());
    if (SUCCEEDED(hr)) hr = m_iTempParams->AddValue(row.key, value.get(), 1);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Writes settings straight into the steps, but leaves out a row whose key is in the temporary bag,
// so temporary parameters keep precedence. A setting that no step knows is not an error; any other
// failure ends the copying.
template <class Owner>
HRESULT CWFHandler<Owner>::ApplySettingsToSteps(int session, DM::IP<DM::IDMWFDescription> description) {
  for (const WFParamSettingRow& row : CWFParamSettingMap::Rows()) {
    if (row.direction == 1 || m_iTempParams->Find(row.key) != HRESULT{WORKFLOW_PARAMNOTFOUND_ERR}) continue;
    DM::IP<DM::ICVVar> value;
    HRESULT hr = NewValue(value);
    if (SUCCEEDED(hr)) hr = CWFParamSettingMap::ReadSettingToParam(session, row, value.get());
    if (SUCCEEDED(hr)) hr = SetStepParam(description, row.key, value);
    if (FAILED(hr) && hr != HRESULT{WORKFLOW_PARAMNOTFOUND_ERR}) return hr;
  }
  return S_OK;
}

// Works for instant workflows only; for others it returns InstantSession's result and stores
// nothing. Parameters that no step has are passed over, so their settings keep their values.
template <class Owner>
HRESULT CWFHandler<Owner>::StoreWFParamsInSettings() {
  DM::IP<DM::IDMWFDescription> description;
  int session = 0;
  bool instant = false;
  HRESULT hr = InstantSession(description, session, instant);
  if (!instant) return hr;
  for (const WFParamSettingRow& row : CWFParamSettingMap::Rows()) {
    // InstantSession can set instant and still fail to get the session, so hr is tested before the
    // first row is written too.
    if (FAILED(hr)) break;
    if (row.direction == 0) continue;
    DM::IP<DM::ICVVar> value;
    HRESULT read = GetStepParam(description, row.key, value);
    if (read == HRESULT{WORKFLOW_PARAMNOTFOUND_ERR}) continue;
    hr = read;
    if (SUCCEEDED(hr)) hr = CWFParamSettingMap::WriteParamToSetting(session, row, value.get());
    // The value is written to the document's session first and then to session 0, the other
    // session CopyEngineSettings works with.
    if (SUCCEEDED(hr)) hr = CWFParamSettingMap::WriteParamToSetting(0, row, value.get());
  }
  return hr;
}

// Copying is the default: it is skipped only when the flag is in the bag and false. A subtree that
// cannot be found is no error either, since there is then nothing to copy.
template <class Owner>
HRESULT CWFHandler<Owner>::CopyEngineSettings(const char* flag, const char* subtree, int session) {
  bool use = true;
  HRESULT hr = m_iTempParams->GetBool(flag, &use);
  // The default is set again in case GetBool wrote to use before reporting that the flag is
  // absent.
  if (hr == HRESULT{WORKFLOW_PARAMNOTFOUND_ERR}) use = true;
  else if (FAILED(hr)) return hr;
  if (!use) return S_OK;
  HSETTING handle = 0;
  if (kRecSettingGetHandle(0, subtree, &handle, nullptr) < 0 || !handle) return S_OK;
  RECERR rc = kRecSettingCopyValues(handle, 0, session, 1);
  // Only negative codes are failures; a positive one is turned into S_OK so that callers see plain
  // success.
  return rc < 0 ? rc : S_OK;
}

// The type of the stored parameter follows from the argument, so callers choose it by what they
// pass: an int for "cwfpf", an HWND for "uapphwnd".
template <class Owner>
template <class V>
HRESULT CWFHandler<Owner>::SetHubParam(const char* name, V value) {
  DM::IP<DM::IParams> params;
  HRESULT hr = m_iHubEnv->GetParams(&params);
  if (SUCCEEDED(hr) && !params) hr = E_FAIL;
  return FAILED(hr) ? hr : params->SetParam(name, value);
}
