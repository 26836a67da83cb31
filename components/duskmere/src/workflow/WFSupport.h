// The temporary parameter bag: an ordered parameter set (values keep their flags) that the
// instant-workflow creator reads at Finalize.
#pragma once

#include "../ComObject.h"
#include "DMWorkflow.h"

namespace duskmere::workflow {

// The parameter calls go straight to one private Params object with no checks of their own, so
// their results and error codes are that object's. A change in how values are stored belongs in
// Params; only SetMode, Find, Clear and Extra have code of their own.
class WFSupport final : public TComObject<DM::IDMWFSupport> {
 public:
  using Interface = DM::IDMWFSupport;
  WFSupport();

  STDMETHODIMP AddParam(const char* name, IUnknown* value) override { return m_params->AddParam(name, value); }
  STDMETHODIMP AddParam(const char* name, const OLECHAR* value) override { return m_params->AddParam(name, value); }
  STDMETHODIMP AddParam(const char* name, HWND value) override { return m_params->AddParam(name, value); }
  // Where LONG is long, a plain int such as 5 converts equally well to LONG and to bool, which
  // makes the call ambiguous: pass 5L or a LONG variable.
  STDMETHODIMP AddParam(const char* name, LONG value) override { return m_params->AddParam(name, value); }
  // A narrow const char* value would land here, since a pointer converts to bool; text has to be
  // passed as OLECHAR.
  STDMETHODIMP AddParam(const char* name, bool value) override { return m_params->AddParam(name, value); }
  STDMETHODIMP SetParam(const char* name, IUnknown* value) override { return m_params->SetParam(name, value); }
  STDMETHODIMP SetParam(const char* name, const OLECHAR* value) override { return m_params->SetParam(name, value); }
  STDMETHODIMP SetParam(const char* name, HWND value) override { return m_params->SetParam(name, value); }
  // SetParam has no bool form in this class, so true passed to it arrives as the LONG 1, unlike
  // with AddParam.
  STDMETHODIMP SetParam(const char* name, LONG value) override { return m_params->SetParam(name, value); }
  STDMETHODIMP GetParam(const char* name, IUnknown** value) override { return m_params->GetParam(name, value); }
  STDMETHODIMP GetParam(const char* name, BSTR* value) override { return m_params->GetParam(name, value); }
  STDMETHODIMP GetParam(const char* name, HWND* value) override { return m_params->GetParam(name, value); }
  STDMETHODIMP GetParam(const char* name, LONG* value) override { return m_params->GetParam(name, value); }
  STDMETHODIMP GetBool(const char* name, bool* value) override { return m_params->GetBool(name, value); }
  STDMETHODIMP GetValue(const char* name, DM::IP<DM::ICVVar>* value) override {
    return m_params->GetValue(name, value);
  }
  STDMETHODIMP SetValue(const char* name, DM::ICVVar* value) override { return m_params->SetValue(name, value); }
  STDMETHODIMP AddValue(const char* name, DM::ICVVar* value, LONG flags) override {
    return m_params->AddValue(name, value, flags);
  }
  STDMETHODIMP RemoveParam(const char* name) override { return m_params->RemoveParam(name); }
  STDMETHODIMP GetParamCount(LONG* count) override { return m_params->GetParamCount(count); }
  STDMETHODIMP GetParamName(LONG index, const char** name) override { return m_params->GetParamName(index, name); }
  STDMETHODIMP GetParamMap(DM::IP<DM::ICVC_Map>* map) override { return m_params->GetParamMap(map); }
  STDMETHODIMP SetParamFlags(const char* name, LONG set, LONG clear) override {
    return m_params->SetParamFlags(name, set, clear);
  }

  // Both arguments are ignored; the result only tells whether the inner Params object could be
  // made.
  STDMETHODIMP SetMode(LONG mode, LONG flags) override;
  STDMETHODIMP Find(const char* name) override;
  STDMETHODIMP Clear() override;

 protected:
  // Gives this object's own IParams base for that interface id and null for others, without adding
  // a reference itself.
  void* Extra(REFIID riid) override;

 private:
  // Typed as the interface but created as Params by the constructor. Clear casts it back to
  // Params, so another IParams implementation must not be put here.
  DM::IP<DM::IParams> m_params;
};

}  // namespace duskmere::workflow
