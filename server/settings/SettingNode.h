// CSettingNode<Owner>: one node of the engine's setting tree as one setting manager sees
// it (that manager's collection). A tear-off of its manager, made anew by the manager's
// and the nodes' Item, _NewEnum and Add...Setting; it keeps the manager, and through it
// the engine or the document, alive. The node is its full name alone: every member looks
// the node up anew, so a node whose setting was deleted fails with the engine's result
// (Name and FullName still answer). Free-threaded; no member takes the lock.
#pragma once

#include "SettingManager_Utils.h"

// Serves one setting of the tree to COM callers, turning automation types into the int and char
// arguments of the engine's functions and back. SetNames must run first, since the other members
// work from the names and m_iSid it stores. Members that call the engine directly first ask Handle
// for a handle, go on only if that succeeded, and return the first failing HRESULT to the caller.
// Values, saving, children, adding and deleting are passed to CSettingManager_Utils, which also
// receives the manager wherever a node may be handed out.
template <class Owner>
class CSettingNode : public ATL::IDispatchImpl<ISettingNode, &IID_ISettingNode, &LIBID_Tavrelix, 9, 0>,
                     public CErrorInfoImpl<&CLSID_SettingNode, &IID_ISettingNode>,
                     public CSettingManager_Utils<Owner>,
                     public ATL::CComTearOffObjectBase<CSettingManager<Owner>, ATL::CComMultiThreadModel> {
  using Utils = CSettingManager_Utils<Owner>;

 public:
  CSettingNode() { TAV_RECORD(morlisk::kInformation, "CSettingNode.CSettingNode Return "); }
  // The marshaler is released here and not in FinalRelease, which stays empty. The test covers an
  // object whose FinalConstruct failed or never ran, where m_pFTM is still null.
  ~CSettingNode() {
    if (m_pFTM) m_pFTM->Release();
    TAV_RECORD(morlisk::kInformation, "CSettingNode.~CSettingNode Return ");
  }

  // IMarshal is answered by the aggregated free-threaded marshaler, so inside one process another
  // apartment gets the direct pointer instead of a proxy. Members can therefore run on several
  // threads at once.
  BEGIN_COM_MAP(CSettingNode)
  COM_INTERFACE_ENTRY(ISettingNode)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  using CErrorInfoImpl<&CLSID_SettingNode, &IID_ISettingNode>::Error;

  // Aggregation needs the controlling unknown of a finished object, so this cannot move into the
  // constructor. A failing result is how ATL learns that creation has to be abandoned.
  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(this->GetControllingUnknown(), &m_pFTM); }
  void FinalRelease() {}

  // The node's identity, given once before it is handed out: full name = parent name, "."
  // and name (the point only after a parent name); own name = what follows the last point.
  void SetNames(const char* ParentName, const char* Name, int Sid) {
    TAV_TRACE("CSettingNode.SetNames", "ParentName=%s, Name=%s, Sid=%i", ParentName, Name, Sid);
    // Name may itself contain points: parent "A" with name "B.C" gives the full name "A.B.C" and
    // the own name "C". With an empty parent, "B" becomes both the full and the own name.
    ATL::CStringA full(ParentName);
    if (!full.IsEmpty()) full += ".";
    full += Name;
    // The view borrows the buffer of full, so full must not change between here and the last use
    // of point.
    const std::string_view whole(full.GetString());
    const size_t point = whole.rfind('.');
    this->m_strFullName = full;
    this->m_strName = ATL::CStringA(point == std::string_view::npos ? full.GetString() : full.GetString() + point + 1);
    // The engine's symbolic read and both reset calls below take this number beside the handle;
    // the other direct calls take the handle alone.
    this->m_iSid = Sid;
    TAV_RECORD(morlisk::kInformation, "CSettingNode.SetNames Return ");
  }

  // ISettingNode
  STDMETHOD(get_Name)(BSTR* Name) override {
    TAV_TRACE("SettingNode.get_Name", "Name=0x%x", Name);
    // The pointer is tested before anything is written through it. The string handed out is a new
    // BSTR that the caller has to free.
    if (!Name) TAV_RETURN(E_POINTER);
    *Name = tav::settings::NewBstr(this->m_strName, CP_THREAD_ACP);
    TAV_NOTE(": <Name = ", this->m_strName.GetString(), ">");
    TAV_RETURN(S_OK);
  }

  STDMETHOD(get_FullName)(BSTR* FullName) override {
    TAV_TRACE("SettingNode.get_FullName", "FullName=0x%x", FullName);
    if (!FullName) TAV_RETURN(E_POINTER);
    *FullName = tav::settings::NewBstr(this->m_strFullName, CP_THREAD_ACP);
    TAV_NOTE(": <FullName = ", this->m_strFullName.GetString(), ">");
    TAV_RETURN(S_OK);
  }

  STDMETHOD(get_HasSetting)(VARIANT_BOOL* HasSetting) override {
    TAV_TRACE("SettingNode.get_HasSetting", "HasSetting=0x%x", HasSetting);
    if (!HasSetting) TAV_RETURN(E_POINTER);
    *HasSetting = VARIANT_FALSE;
    int has = 0;
    HSETTING handle = 0;
    HRESULT hr = Handle("CSettingNode::get_HasSetting", handle);
    if (SUCCEEDED(hr) && FAILED(hr = kRecSettingHasSetting(handle, &has)))
      TAV_ERROR(": function kRecSettingHasSetting failed!");
    // The engine's int is mapped and not copied, because VARIANT_TRUE is -1: an answer of 1
    // becomes -1. After a failure the VARIANT_FALSE written at the start stands.
    if (SUCCEEDED(hr)) *HasSetting = has ? VARIANT_TRUE : VARIANT_FALSE;
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Type)(STSTYPES* Type) override {
    TAV_TRACE("SettingNode.get_Type", "Type=0x%x", Type);
    if (!Type) TAV_RETURN(E_POINTER);
    // The engine fills a local int, and the caller's variable is assigned only after success.
    int type = quenbase::STS_UNDEFINED;
    HSETTING handle = 0;
    HRESULT hr = Handle("CSettingNode::get_Type", handle);
    if (SUCCEEDED(hr) && FAILED(hr = kRecSettingGetType(handle, &type)))
      TAV_ERROR(": function kRecSettingGetType failed!");
    if (FAILED(hr)) TAV_RETURN(hr);
    *Type = static_cast<STSTYPES>(type);
    TAV_NOTE(": <Type = ", type, ">");
    TAV_RETURN(hr);
  }

  STDMETHOD(get_ArraySize)(LONG* ArraySize) override {
    TAV_TRACE("SettingNode.get_ArraySize", "ArraySize=0x%x", ArraySize);
    if (!ArraySize) TAV_RETURN(E_POINTER);
    *ArraySize = 0;
    // A local int is needed because the engine's int* and the caller's LONG* are different types.
    // On failure the caller keeps the 0 written above.
    int count = 0;
    HSETTING handle = 0;
    HRESULT hr = Handle("CSettingNode::get_ArraySize", handle);
    if (SUCCEEDED(hr) && FAILED(hr = kRecSettingGetSizeOfArray(handle, &count)))
      TAV_ERROR(": function kRecSettingGetSizeOfArray failed!");
    if (FAILED(hr)) TAV_RETURN(hr);
    *ArraySize = count;
    TAV_NOTE(": <ArraySize = ", count, ">");
    TAV_RETURN(hr);
  }

  STDMETHOD(DefaultValue)(LONG Index, VARIANT* DefaultValue) override {
    TAV_TRACE("SettingNode.get_DefaultValue", "Index=%i, DefaultValue=0x%x", Index, DefaultValue);
    // Shares one routine with GetValue below; the argument true selects the default instead of the
    // current value. The Utils:: prefix is required, since this class's own GetValue hides the
    // base member of the same name. The same holds for SetValue, Save and the Add...Setting
    // methods.
    TAV_RETURN(Utils::GetValue("SettingNode.get_DefaultValue", "", Index, true, DefaultValue));
  }

  STDMETHOD(SetValue)(LONG Index, VARIANT Value) override {
    // Only the variant's type tag is traced, not its content, so a secret value does not enter the
    // trace at this point.
    TAV_TRACE("SettingNode.put_Value", "Index=%i, Value=%i", Index, Value.vt);
    TAV_RETURN(Utils::SetValue("SettingNode.put_Value", "", Index, &Value));
  }

  STDMETHOD(GetValue)(LONG Index, VARIANT* Value) override {
    TAV_TRACE("SettingNode.get_Value", "Index=%i, Value=0x%x", Index, Value);
    TAV_RETURN(Utils::GetValue("SettingNode.get_Value", "", Index, false, Value));
  }

  STDMETHOD(get_SymbolicValue)(BSTR* SymbolicValue) override {
    TAV_TRACE("SettingNode.get_SymbolicValue", "SymbolicValue=0x%x", SymbolicValue);
    if (!SymbolicValue) TAV_RETURN(E_POINTER);
    *SymbolicValue = nullptr;
    HSETTING handle = 0;
    HRESULT hr = Handle("CSettingNode::get_SymbolicValue", handle);
    if (FAILED(hr)) TAV_RETURN(hr);
    int length = 0;
    // First of two calls: with a null buffer the engine reports just the length, and the second
    // call below fetches the text.
    if (FAILED(hr = kRecSettingGetSymbolic(this->m_iSid, handle, nullptr, &length))) TAV_RETURN(SymbolicFailure(_tavTrace, hr));
    // One byte more than the reported length leaves room for the closing zero that NewBstr relies
    // on, so a length of 12 allocates 13 bytes. The nothrow form yields null instead of an
    // exception, which must not cross a COM boundary, and unique_ptr frees the buffer on every
    // return.
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
    if (!text) {
      TAV_ERROR(": allocation failed! RECERR=");
      TAV_RETURN(E_OUTOFMEMORY);
    }
    if (FAILED(hr = kRecSettingGetSymbolic(this->m_iSid, handle, text.get(), &length)))
      TAV_RETURN(SymbolicFailure(_tavTrace, hr));
    *SymbolicValue = tav::settings::NewBstr(text.get(), CP_THREAD_ACP);
    // A secret setting's value never reaches the trace.
    int secret = 0;
    if (SUCCEEDED(kRecSettingIsFlagSet(handle, quenbase::STSFLG_ENCRYPT, &secret)) && secret)
      TAV_NOTE(": <SymbolicValue = ", "<hidden>", ">");
    else
      TAV_NOTE(": <SymbolicValue = ", text.get(), ">");
    TAV_RETURN(hr);
  }

  STDMETHOD(IsFlagSet)(STSAPICONSTANTS Flag, VARIANT_BOOL* Set) override {
    TAV_TRACE("SettingNode.IsFlagSet", "eFlag=%x, ReadOnly=0x%x", Flag, Set);
    if (!Set) {
      TAV_ERROR(": invalid input pointer");
      TAV_RECORD(morlisk::kInformation, "SettingNode.IsFlagSet Return");
      return E_POINTER;
    }
    int answer = 0;
    HSETTING handle = 0;
    HRESULT hr = Handle("SettingNode.IsFlagSet", handle);
    if (SUCCEEDED(hr)) hr = kRecSettingHasSetting(handle, &answer);
    // The variable answer serves two questions in turn. If the node has no setting it stays 0, the
    // flag is not queried, and the caller gets VARIANT_FALSE with success. Otherwise the flag
    // query overwrites the 1. Should that query fail, the 1 may still be there, which is why the
    // final line tests hr as well.
    if (SUCCEEDED(hr) && answer && FAILED(hr = kRecSettingIsFlagSet(handle, Flag, &answer)))
      TAV_ERROR(": function kRecSettingIsFlagSet failed! RECERR=", hr);
    *Set = SUCCEEDED(hr) && answer ? VARIANT_TRUE : VARIANT_FALSE;
    TAV_RETURN(hr);
  }

  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override {
    TAV_TRACE("SettingNode.get__NewEnum", "ppUnk=0x%x", ppUnk);
    // The manager is passed on, not this node, so the children handed out are tear-offs of the
    // manager too and do not depend on this node staying alive.
    TAV_RETURN(this->GetEnum("CSettingNode::get__NewEnum", this->m_pOwner, ppUnk));
  }

  STDMETHOD(get_Count)(LONG* Count) override {
    TAV_TRACE("SettingNode.get_Count", "Count=0x%x", Count);
    TAV_RETURN(this->ChildCount("SettingNode.get_Count", Count));
  }

  STDMETHOD(get_Item)(VARIANT Item, ISettingNode** SettingNode) override {
    TAV_TRACE("SettingNode.get_Item", "Item=%i, SettingNode=0x%x", Item.vt, SettingNode);
    TAV_RETURN(this->ChildItem("CSettingNode::get_Item", this->m_pOwner, &Item, SettingNode));
  }

  STDMETHOD(Save)(BSTR FileName, VARIANT_BOOL Full, VARIANT_BOOL Append) override {
    TAV_TRACE("SettingNode.Save", "FileName=%ws", FileName);
    TAV_RETURN(Utils::Save("SettingNode.Save", "", FileName, Full, Append));
  }

  STDMETHOD(SetToDefault)(VARIANT_BOOL Recursive) override {
    TAV_TRACE("SettingNode.SetToDefault", "Recursive=%i", Recursive);
    HSETTING handle = 0;
    HRESULT hr = Handle("CSettingNode::SetToDefault", handle);
    // Recursion is asked for by exactly VARIANT_TRUE, which is -1; any other value, even 1, counts
    // as not recursive. DeleteSetting applies the same comparison.
    if (SUCCEEDED(hr) && FAILED(hr = kRecSettingSetToDefault(this->m_iSid, handle, Recursive == VARIANT_TRUE ? 1 : 0)))
      TAV_ERROR(": function kRecSettingSetToDefault failed! RECERR=", hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(SetToDefaultAt)(LONG Index) override {
    TAV_TRACE("SettingNode.SetToDefaultAt", "Index=%i", Index);
    HSETTING handle = 0;
    HRESULT hr = Handle("CSettingNode::SetToDefaultAt", handle);
    // Index goes to the engine without a range check here, so a bad index shows up as the engine's
    // own failure code.
    if (SUCCEEDED(hr) && FAILED(hr = kRecSettingSetArrayToDefaultAt(this->m_iSid, handle, Index)))
      TAV_ERROR(": function kRecSettingSetArrayToDefaultAt failed! RECERR=", hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(AddBasicSetting)(BSTR Name, VARIANT DefaultValue, LONG Flags, ISettingNode** SettingNode) override {
    TAV_TRACE("SettingNode.AddBasicSetting", "Name=%ws, DefaultValue=%i, lFlags=%x, SettingNode=0x%x", Name,
              DefaultValue.vt, Flags, SettingNode);
    // The name is narrowed because the engine's side works with char strings. The default is lent
    // by address for the call and remains the caller's; the array and enum variants below are lent
    // the same way.
    TAV_RETURN(Utils::AddBasicSetting("SettingNode.AddBasicSetting", tav::settings::NarrowName(Name), Flags,
                                      &DefaultValue, this->m_pOwner, SettingNode));
  }

  STDMETHOD(AddArraySetting)(BSTR Name, VARIANT DefaultValues, LONG Flags, ISettingNode** SettingNode) override {
    TAV_TRACE("SettingNode.AddArraySetting", "Name=%ws, DefaultValues=%i, lFlags=%x, SettingNode=0x%x", Name,
              DefaultValues.vt, Flags, SettingNode);
    TAV_RETURN(Utils::AddArraySetting("SettingNode.AddArraySetting", tav::settings::NarrowName(Name), Flags,
                                      &DefaultValues, this->m_pOwner, SettingNode));
  }

  STDMETHOD(AddEnumSetting)(BSTR Name, LONG DefaultValue, VARIANT EnumValues, VARIANT EnumNames, LONG Flags,
                            ISettingNode** SettingNode) override {
    TAV_TRACE("SettingNode.AddEnumSetting",
              "Name=%ws, DefaultValue=%i, EnumValues=%i, EnumNames=%i, lFlags=%x, SettingNode=0x%x", Name,
              DefaultValue, EnumValues.vt, EnumNames.vt, Flags, SettingNode);
    TAV_RETURN(Utils::AddEnumSetting("SettingNode.AddEnumSetting", tav::settings::NarrowName(Name), Flags,
                                     DefaultValue, &EnumValues, &EnumNames, this->m_pOwner, SettingNode));
  }

  STDMETHOD(DeleteSetting)(BSTR Name, VARIANT_BOOL Recursive) override {
    TAV_TRACE("SettingNode.DeleteSetting", "Name=%ws, Recursive=%i", Name, Recursive);
    TAV_RETURN(this->Delete("SettingNode.DeleteSetting", tav::settings::NarrowName(Name), Recursive == VARIANT_TRUE));
  }

  STDMETHOD(GetEnumInfo)(VARIANT* EnumValues, VARIANT* EnumNames) override {
    TAV_TRACE("SettingNode.GetEnumInfo", "EnumValues=0x%x, EnumNames=0x%x", EnumValues, EnumNames);
    if (!EnumValues) TAV_RETURN(E_POINTER);
    // Clearing frees whatever the variant held before, so the caller must pass an initialised one;
    // random content would be freed as if it were real.
    VariantClear(EnumValues);
    // An omitted optional argument of a late-bound call asks for the values only.
    const bool names = EnumNames && !(EnumNames->vt == VT_ERROR && EnumNames->scode == DISP_E_PARAMNOTFOUND);
    if (names) VariantClear(EnumNames);
    // EnumInfo writes straight into the caller's variants and may stop halfway, so the clean-up
    // for its failures lies here and not there.
    const HRESULT hr = EnumInfo(_tavTrace, EnumValues, names ? EnumNames : nullptr);
    if (FAILED(hr)) {
      VariantClear(EnumValues);  // a failed call hands out no array
      if (names) VariantClear(EnumNames);
    }
    TAV_RETURN(hr);
  }

 private:
  // The node's handle, with the label's failure record.
  HRESULT Handle(const char* label, HSETTING& handle) { return this->GetHandle(label, 0, this->m_strFullName, &handle); }

  // Running out of memory is returned without a message, while other failures are recorded first.
  // The code comes back unchanged, so the call can stand inside TAV_RETURN. Nothing but TAV_ERROR
  // uses the parameter _tavTrace, so its name must stay.
  static HRESULT SymbolicFailure(const CFuncTrace& _tavTrace, HRESULT hr) {
    if (hr != E_OUTOFMEMORY) TAV_ERROR(": function kRecSettingGetSymbolic failed! RECERR=", hr);
    return hr;
  }

  HRESULT EnumInfo(const CFuncTrace& _tavTrace, VARIANT* values, VARIANT* names) {
    HSETTING handle = 0;
    HRESULT hr = Handle("CSettingNode::GetEnumInfo", handle);
    int n = 0;
    if (FAILED(hr)) return hr;
    if (FAILED(hr = kRecSettingGetNumberOfEnumElements(handle, &n))) {
      TAV_ERROR(": function kRecSettingGetNumberOfEnumElements failed! RECERR=", hr);
      return hr;
    }
    // Element count first, then lower bound: n = 3 gives indexes 0 to 2. With n = 0 the loop below
    // does not run and the arrays stay empty. The cast is needed because braces reject a narrowing
    // from int to ULONG.
    SAFEARRAYBOUND bound{static_cast<ULONG>(n), 0};
    values->parray = SafeArrayCreate(VT_INT, 1, &bound);
    // The type tag is set only once the array exists. GetEnumInfo's VariantClear goes by this tag,
    // so it frees a values array whose names partner could not be created and ignores a null one.
    if (values->parray) values->vt = VT_ARRAY | VT_INT;
    if (names && (names->parray = SafeArrayCreate(VT_BSTR, 1, &bound))) names->vt = VT_ARRAY | VT_BSTR;
    if (!values->parray || (names && !names->parray)) {
      TAV_ERROR(": SafeArrayCreate failed!");
      return E_OUTOFMEMORY;
    }
    int* numbers = nullptr;
    BSTR* texts = nullptr;
    SafeArrayAccessData(values->parray, reinterpret_cast<void**>(&numbers));
    if (names) SafeArrayAccessData(names->parray, reinterpret_cast<void**>(&texts));
    // The engine writes each number directly into the array, and texts is null when no names were
    // asked for. The first failure ends the loop: if it comes at i = 1 of 3, texts[0] is filled
    // and the rest are still null, as SafeArrayCreate zeroes its data, so the array can be cleared
    // normally. Each BSTR stored belongs to the array.
    for (int i = 0; i < n && SUCCEEDED(hr); ++i) {
      LPCSTR name = nullptr;
      if (FAILED(hr = kRecSettingGetEnumElement(handle, i, &name, &numbers[i])))
        TAV_ERROR(": function kRecSettingGetEnumElement failed! RECERR=", hr);
      else if (texts)
        texts[i] = tav::settings::NewBstr(name, CP_THREAD_ACP);
    }
    // Runs after a failed loop as well, because a locked array cannot be destroyed and the
    // caller's VariantClear would then not free it.
    SafeArrayUnaccessData(values->parray);
    if (names) SafeArrayUnaccessData(names->parray);
    return hr;
  }

  // Owned reference to the aggregated marshaler, set by FinalConstruct. The null default is what
  // the destructor's test depends on.
  IUnknown* m_pFTM = nullptr;
};
