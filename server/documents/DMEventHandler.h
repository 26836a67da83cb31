// The advise relay of a document: a hub event handler registered, under a key of its own,
// for the (sender, event) rows a companion component subscribed to with DuskAdvise. It
// passes every matching event with its named values to the component's IDuskAdvise sink
// and writes the values the sink hands back into the event.
//
// The document owns each relay and destroys it in DuskUnadvise or Close; the relay counts
// no references (the hub's registration is released by the destructor, which waits for
// deliveries already running).
#pragma once

#include <string>

#include "Tavrelix.h"
#include "DMDocument.h"
#include "core/HubPtr.h"

class CKitDocument;

class CDMEventHandler final : public DM::_IDMEventHandler {
 public:
  CDMEventHandler() = default;
  ~CDMEventHandler();
  CDMEventHandler(const CDMEventHandler&) = delete;
  CDMEventHandler& operator=(const CDMEventHandler&) = delete;

  // Checks the subscription list (VT_ARRAY | VT_BSTR, 2 x n strings, n at least 1), keeps a
  // copy of it and the sink, and registers with the environment's event manager.
  HRESULT Register(CKitDocument* document, DM::IDuskmere* environment, IUnknown* sink, const VARIANT& names,
                   LONG cookie);
  const std::string& Key() const { return m_Key; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetEventCount(int* count) override;
  STDMETHODIMP GetEventInfo(int index, const char** sender, const char** event, void** row) override;
  STDMETHODIMP OnEvent(DM::IP<DM::_IDMEvent> event, const char* name, void* row) override;

 private:
  int RowCount() const;
  // The event's named values as a 2 x m array of name and value.
  HRESULT MakeParams(DM::_IDMEvent* event, SAFEARRAY** params);
  // The rows of the sink's 2 x k result with a non-empty name, written into the event.
  void WriteResults(DM::_IDMEvent* event, const VARIANT& result);

  std::string m_Sender;  // the row last asked for by GetEventInfo
  std::string m_Event;
  std::string m_Key;  // "<address>_<cookie>"
  SAFEARRAY* m_pNames = nullptr;
  IUnknown* m_pSink = nullptr;
  CKitDocument* m_pDocument = nullptr;   // not counted: the document owns the relay
  DM::IDuskmere* m_pEnvironment = nullptr;  // not counted: the document holds it
};
