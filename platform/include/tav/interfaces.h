// The COM and OLE Automation interfaces the platform declares. Each is an abstract class
// whose virtual functions are in vtable order, followed by its identifier.
// ITypeLib and ITypeInfo are declared with the type-library runtime (tav/typeinfo.h).
#pragma once

#include "tav/autotypes.h"

// Declares abstract classes that serve as binary contracts: a caller reaches an object only
// through the order of its virtual functions, so adding, removing or reordering one, or adding a
// virtual destructor, breaks modules built against the old layout. All derive from IUnknown,
// directly or through another interface, and so share its first three slots. QueryInterface moves
// between the interfaces of one object and hands out a counted reference, which the receiver gives
// back with Release. Each interface is bound to its identifier right after its definition, and the
// typed QueryInterface and the IID_ constants both draw on that binding.
struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) = 0;
  STDMETHOD_(ULONG, AddRef)() = 0;
  STDMETHOD_(ULONG, Release)() = 0;

  // Takes the identifier from the pointer's own type, so the two cannot disagree. It is not
  // virtual and adds no slot. A class that overrides the two-argument form hides this overload;
  // call it through an interface pointer there.
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(IidOf<Q>(), reinterpret_cast<void**>(pp));
  }
};
TAV_INTERFACE_ID(IUnknown, "00000000-0000-0000-C000-000000000046");
typedef IUnknown* LPUNKNOWN;

// Makes objects of one class. With a non-null pUnkOuter the object becomes part of an outer one,
// and by COM's rules riid must then be IUnknown. LockServer calls are counted, so each TRUE needs
// its FALSE.
struct IClassFactory : IUnknown {
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  STDMETHOD(LockServer)(BOOL fLock) = 0;
};
TAV_INTERFACE_ID(IClassFactory, "00000001-0000-0000-C000-000000000046");

struct ISequentialStream : IUnknown {
  // May deliver fewer bytes than asked for without a failure code, as at the end of the stream;
  // judge by *pcbRead, not by the HRESULT alone.
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};
TAV_INTERFACE_ID(ISequentialStream, "0C733A30-2A1C-11CE-ADE5-00AA0044773D");

struct IStream : ISequentialStream {
  // dlibMove is signed and relative to dwOrigin. Moving by 0 from STREAM_SEEK_CUR changes nothing
  // and reports the current position.
  STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
  STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) = 0;
  // Copies from this stream's current position to that of pstm and advances both; rewind the
  // source first to copy it whole.
  STDMETHOD(CopyTo)(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) = 0;
  STDMETHOD(Commit)(DWORD grfCommitFlags) = 0;
  STDMETHOD(Revert)() = 0;
  STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
  // The clone works on the same bytes but has its own seek position, so writes through one are
  // seen through the other while moves are not.
  STDMETHOD(Clone)(IStream** ppstm) = 0;
};
TAV_INTERFACE_ID(IStream, "0000000C-0000-0000-C000-000000000046");
typedef IStream* LPSTREAM;

// The sending side asks for the unmarshal class and the size limit, then writes with
// MarshalInterface. The receiving side ends each normal packet once, by UnmarshalInterface or, if
// it is never unmarshalled, by ReleaseMarshalData; otherwise the reference it holds leaks.
struct IMarshal : IUnknown {
  STDMETHOD(GetUnmarshalClass)(REFIID riid, void* pv, DWORD dwDestContext, void* pvDestContext, DWORD mshlflags,
                               CLSID* pCid) = 0;
  STDMETHOD(GetMarshalSizeMax)(REFIID riid, void* pv, DWORD dwDestContext, void* pvDestContext, DWORD mshlflags,
                               DWORD* pSize) = 0;
  STDMETHOD(MarshalInterface)(IStream* pStm, REFIID riid, void* pv, DWORD dwDestContext, void* pvDestContext,
                              DWORD mshlflags) = 0;
  STDMETHOD(UnmarshalInterface)(IStream* pStm, REFIID riid, void** ppv) = 0;
  STDMETHOD(ReleaseMarshalData)(IStream* pStm) = 0;
  STDMETHOD(DisconnectObject)(DWORD dwReserved) = 0;
};
TAV_INTERFACE_ID(IMarshal, "00000003-0000-0000-C000-000000000046");

// Late-bound calls go in two steps: GetIDsOfNames turns a name into a number, and Invoke uses the
// number. Callers may keep the number for the object's lifetime.
struct IDispatch : IUnknown {
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) = 0;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  // The first name is the member and the others are its parameters, so cNames is 1 for a plain
  // lookup. A name not found leaves DISPID_UNKNOWN in its entry and makes the whole call fail.
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
  // wFlags tells a call from a property read or write on the same dispIdMember. On a type mismatch
  // *puArgErr is an index into rgvarg, which runs backwards: with three arguments, 0 means the
  // last one.
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};
TAV_INTERFACE_ID(IDispatch, "00020400-0000-0000-C000-000000000046");
typedef IDispatch* LPDISPATCH;

struct IEnumVARIANT : IUnknown {
  // Answers S_FALSE when fewer than celt elements remained, which SUCCEEDED still accepts; use
  // *pCeltFetched as the count. The caller clears each VARIANT received.
  STDMETHOD(Next)(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
  STDMETHOD(Skip)(ULONG celt) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumVARIANT** ppEnum) = 0;
};
TAV_INTERFACE_ID(IEnumVARIANT, "00020404-0000-0000-C000-000000000046");

struct IEnumUnknown : IUnknown {
  // Each pointer received carries a reference that the caller releases.
  STDMETHOD(Next)(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) = 0;
  STDMETHOD(Skip)(ULONG celt) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumUnknown** ppenum) = 0;
};
TAV_INTERFACE_ID(IEnumUnknown, "00000100-0000-0000-C000-000000000046");

struct IErrorInfo : IUnknown {
  STDMETHOD(GetGUID)(GUID* pGUID) = 0;
  STDMETHOD(GetSource)(BSTR* pBstrSource) = 0;
  STDMETHOD(GetDescription)(BSTR* pBstrDescription) = 0;
  STDMETHOD(GetHelpFile)(BSTR* pBstrHelpFile) = 0;
  STDMETHOD(GetHelpContext)(DWORD* pdwHelpContext) = 0;
};
TAV_INTERFACE_ID(IErrorInfo, "1CF2B120-547D-101B-8E65-08002B2BD119");

// The writing side of an error object. SetErrorInfo takes an IErrorInfo, so after filling it in,
// query the object for that interface and pass the result on.
struct ICreateErrorInfo : IUnknown {
  STDMETHOD(SetGUID)(REFGUID rguid) = 0;
  STDMETHOD(SetSource)(LPOLESTR szSource) = 0;
  STDMETHOD(SetDescription)(LPOLESTR szDescription) = 0;
  STDMETHOD(SetHelpFile)(LPOLESTR szHelpFile) = 0;
  STDMETHOD(SetHelpContext)(DWORD dwHelpContext) = 0;
};
TAV_INTERFACE_ID(ICreateErrorInfo, "22F03340-547D-101B-8E65-08002B2BD119");

struct ISupportErrorInfo : IUnknown {
  // Answers S_OK for yes and S_FALSE for no. Both are success codes, so compare with S_OK.
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) = 0;
};
TAV_INTERFACE_ID(ISupportErrorInfo, "DF0B3D60-548F-101B-8E65-08002B2BD119");

// Named ahead because containers, points and enumerators refer to one another in their signatures.
struct IConnectionPoint;
struct IEnumConnections;

struct IEnumConnectionPoints : IUnknown {
  STDMETHOD(Next)(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
  STDMETHOD(Skip)(ULONG cConnections) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumConnectionPoints** ppEnum) = 0;
};
TAV_INTERFACE_ID(IEnumConnectionPoints, "B196B285-BAB4-101A-B69C-00AA00341D07");

struct IConnectionPointContainer : IUnknown {
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) = 0;
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) = 0;
};
TAV_INTERFACE_ID(IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07");

struct IConnectionPoint : IUnknown {
  STDMETHOD(GetConnectionInterface)(IID* pIID) = 0;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) = 0;
  // The point asks the sink for the interface GetConnectionInterface names and keeps a reference
  // until Unadvise gets the same cookie. A sink that also holds the source forms a cycle, which
  // only Unadvise breaks.
  STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
  STDMETHOD(Unadvise)(DWORD dwCookie) = 0;
  STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) = 0;
};
TAV_INTERFACE_ID(IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07");

struct IEnumConnections : IUnknown {
  STDMETHOD(Next)(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
  STDMETHOD(Skip)(ULONG cConnections) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumConnections** ppEnum) = 0;
};
TAV_INTERFACE_ID(IEnumConnections, "B196B287-BAB4-101A-B69C-00AA00341D07");

struct IProvideClassInfo : IUnknown {
  STDMETHOD(GetClassInfo)(ITypeInfo** ppTI) = 0;
};
TAV_INTERFACE_ID(IProvideClassInfo, "B196B283-BAB4-101A-B69C-00AA00341D07");

// Extends the base by one slot at the end, so a pointer to it also works wherever
// IProvideClassInfo is expected.
struct IProvideClassInfo2 : IProvideClassInfo {
  STDMETHOD(GetGUID)(DWORD dwGuidKind, GUID* pGUID) = 0;
};
TAV_INTERFACE_ID(IProvideClassInfo2, "A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851");

struct IRecordInfo : IUnknown {
  // For raw memory, whose old contents are ignored. Used on a live record it would lose the
  // strings and references held there; RecordClear releases those but keeps the block.
  STDMETHOD(RecordInit)(PVOID pvNew) = 0;
  STDMETHOD(RecordClear)(PVOID pvExisting) = 0;
  STDMETHOD(RecordCopy)(PVOID pvExisting, PVOID pvNew) = 0;
  STDMETHOD(GetGuid)(GUID* pguid) = 0;
  STDMETHOD(GetName)(BSTR* pbstrName) = 0;
  STDMETHOD(GetSize)(ULONG* pcbSize) = 0;
  STDMETHOD(GetTypeInfo)(ITypeInfo** ppTypeInfo) = 0;
  STDMETHOD(GetField)(PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) = 0;
  // The result refers into the record itself, so it is valid only while the record lives and must
  // not be cleared as an own copy.
  STDMETHOD(GetFieldNoCopy)(PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField, PVOID* ppvDataCArray) = 0;
  STDMETHOD(PutField)(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) = 0;
  STDMETHOD(PutFieldNoCopy)(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) = 0;
  // Called twice: with a null array it reports the number of names, then it fills an array of that
  // size with strings the caller frees.
  STDMETHOD(GetFieldNames)(ULONG* pcNames, BSTR* rgBstrNames) = 0;
  // Answers a BOOL, not an HRESULT: a match is nonzero, so SUCCEEDED would give the wrong reading.
  STDMETHOD_(BOOL, IsMatchingType)(IRecordInfo* pRecordInfo) = 0;
  STDMETHOD_(PVOID, RecordCreate)() = 0;
  STDMETHOD(RecordCreateCopy)(PVOID pvSource, PVOID* ppvDest) = 0;
  // Clears the fields and frees the block, so it belongs to records from RecordCreate or
  // RecordCreateCopy, not to ones embedded in other memory.
  STDMETHOD(RecordDestroy)(PVOID pvRecord) = 0;
};
TAV_INTERFACE_ID(IRecordInfo, "0000002F-0000-0000-C000-000000000046");

// Plain IID_ constants for code that names them directly.
inline constexpr IID IID_IUnknown = IidOf<IUnknown>();
// These are computed from the bindings above, so the identifier text exists once. Being inline,
// each is one object in the whole program however many sources include it.
inline constexpr IID IID_IClassFactory = IidOf<IClassFactory>();
inline constexpr IID IID_ISequentialStream = IidOf<ISequentialStream>();
inline constexpr IID IID_IStream = IidOf<IStream>();
inline constexpr IID IID_IMarshal = IidOf<IMarshal>();
inline constexpr IID IID_IDispatch = IidOf<IDispatch>();
inline constexpr IID IID_IEnumVARIANT = IidOf<IEnumVARIANT>();
inline constexpr IID IID_IEnumUnknown = IidOf<IEnumUnknown>();
inline constexpr IID IID_IErrorInfo = IidOf<IErrorInfo>();
inline constexpr IID IID_ICreateErrorInfo = IidOf<ICreateErrorInfo>();
inline constexpr IID IID_ISupportErrorInfo = IidOf<ISupportErrorInfo>();
inline constexpr IID IID_IEnumConnectionPoints = IidOf<IEnumConnectionPoints>();
inline constexpr IID IID_IConnectionPointContainer = IidOf<IConnectionPointContainer>();
inline constexpr IID IID_IConnectionPoint = IidOf<IConnectionPoint>();
inline constexpr IID IID_IEnumConnections = IidOf<IEnumConnections>();
inline constexpr IID IID_IProvideClassInfo = IidOf<IProvideClassInfo>();
inline constexpr IID IID_IProvideClassInfo2 = IidOf<IProvideClassInfo2>();
inline constexpr IID IID_IRecordInfo = IidOf<IRecordInfo>();
