// The event and document hub: its root object (an environment), the environment's named
// parameters and its event manager. libDuskmere.so exports DllGetClassObject, which for
// CLSID_Duskmere hands out a new environment itself (or a class factory for it).
#pragma once

#include "DMEvents.h"

namespace DM {

// Result of a lookup of a parameter name that the set does not hold.
inline constexpr HRESULT DM_E_PARAMNOTFOUND = static_cast<HRESULT>(0x8004DD0Cu);
// Result of adding a parameter or registering a handler under a name already in use.
inline constexpr HRESULT DM_E_ALREADYEXISTS = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);

// A set of named parameters (names are narrow text). AddParam refuses a name in use with
// DM_E_ALREADYEXISTS; SetParam replaces a value or adds it; GetParam reads a value of its kind.
struct IParams : IUnknown {
  STDMETHOD(AddParam)(const char* name, IUnknown* value) = 0;
  STDMETHOD(AddParam)(const char* name, const OLECHAR* value) = 0;
  STDMETHOD(AddParam)(const char* name, HWND value) = 0;
  STDMETHOD(AddParam)(const char* name, LONG value) = 0;
  STDMETHOD(AddParam)(const char* name, bool value) = 0;
  STDMETHOD(SetParam)(const char* name, IUnknown* value) = 0;
  STDMETHOD(SetParam)(const char* name, const OLECHAR* value) = 0;
  STDMETHOD(SetParam)(const char* name, HWND value) = 0;
  STDMETHOD(SetParam)(const char* name, LONG value) = 0;
  STDMETHOD(GetParam)(const char* name, IUnknown** value) = 0;  // one added reference
  STDMETHOD(GetParam)(const char* name, BSTR* value) = 0;       // a new string for the caller
  STDMETHOD(GetParam)(const char* name, HWND* value) = 0;
  STDMETHOD(GetParam)(const char* name, LONG* value) = 0;
  STDMETHOD(GetBool)(const char* name, bool* value) = 0;
  STDMETHOD(GetValue)(const char* name, IP<ICVVar>* value) = 0;  // the held value itself
  STDMETHOD(SetValue)(const char* name, ICVVar* value) = 0;      // holds value, replacing
  STDMETHOD(AddValue)(const char* name, ICVVar* value, LONG flags) = 0;
  STDMETHOD(RemoveParam)(const char* name) = 0;
  // The names in the order they were first added (a replaced value keeps its place); a
  // name stays valid until the set changes.
  STDMETHOD(GetParamCount)(LONG* count) = 0;
  STDMETHOD(GetParamName)(LONG index, const char** name) = 0;
  // A new map of every parameter (narrow-text keys, in the order above; the values held).
  STDMETHOD(GetParamMap)(IP<ICVC_Map>* map) = 0;
  // Changes the flag byte of a parameter's value (ICVVar::SetFlags).
  STDMETHOD(SetParamFlags)(const char* name, LONG set, LONG clear) = 0;
};

// The component service of an environment: creates the hub's components by class
// identifier. The first creation from a component's module raises "LMStart", then "LMReady"
// (or "LMFailed") from sender "DLMManager", with "mName" = "<hub folder>\\<module>"; the
// environment's Uninit raises "UnloadModule" for every module loaded.
// Classes it makes: CLSID_Duskmere (a new environment), CLSID_DMDocManager, CLSID_Corvane (a
// value for IID_CVVar, a map for IID_CVC_Map, a vector for IID_CVVector). An unknown class
// gives REGDB_E_CLASSNOTREG, an interface the class lacks E_NOINTERFACE.
struct IDMDLMManager : IUnknown {
  STDMETHOD(CreateInstance)(REFCLSID clsid, REFIID riid, void** ppv) = 0;  // 3
  STDMETHOD(IsLoaded)(const char* module) = 0;                             // 4: S_OK or S_FALSE
  // The registration number of a class that a component offers (its position in the
  // component's step-class list); number stays as preset when the component lacks it.
  STDMETHOD(QueryObject)(REFCLSID component, REFCLSID objectClass, LONG* number) = 0;  // 5
  // The modules that register components, and the component classes of one (GUID values).
  STDMETHOD(GetModuleCount)(LONG* count) = 0;                                        // 6
  STDMETHOD(GetModuleClasses)(LONG module, IP<ICVVector>* classes) = 0;              // 7
};

// The hub's root object. Each environment has its own parameters and event manager.
struct IDuskmere : IUnknown {
  STDMETHOD(Init)(const OLECHAR* folder) = 0;                     // 3
  STDMETHOD(Uninit)() = 0;                                        // 4
  STDMETHOD(GetEventManager)(IP<IDMEventManager>* manager) = 0;   // 5
  STDMETHOD(GetDLMManager)(IP<IDMDLMManager>* manager) = 0;       // 6
  STDMETHOD(GetParams)(IP<IParams>* params) = 0;                  // 7
};

}  // namespace DM

TAV_INTERFACE_ID(DM::IParams, "5B0E3C14-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDuskmere, "77A20DBA-30A8-4D16-ABF3-34A87C52B640");
TAV_INTERFACE_ID(DM::IDMDLMManager, "5B0E3C15-8A5F-4C7E-9D0B-2E61A4C7F301");

namespace DM {
inline constexpr IID IID_IDuskmere = IidOf<IDuskmere>();
inline constexpr CLSID CLSID_Duskmere = tav::MakeGuid("F6A45880-F7B5-445B-829D-E072B40E928F");
}  // namespace DM
